#pragma once

#include <QDialog>
#include <QString>

#include <map>

class CmfcVemoDlg;
class CMySliderControl;
namespace UICONTROL {
class CButtonEx;
}

// The wall's toolbar: a frameless tool window at the bottom right of the wall's screen with
// exit, slide show and delete, and while the writing wall shows, the writing tools (brush,
// pen, re-sign, save, eraser, mail, print, record, colour, new page and the pen width).
// Every button acts on the wall that owns it; keys act as on the wall, and the window system
// cannot close it. GUI thread.
class CPrivateMenu : public QDialog {
    Q_OBJECT
public:
    enum Id {
        kExit = 2,
        kPlay = 2003,
        kDelete = 2019,
        kBrush = 2018,
        kPen = 2006,
        kReSign = 2009,
        kSave = 2010,
        kEraser = 2008,
        kMail = 2011,
        kPrint = 2013,
        kRecord = 2012,
        kColour = 2007,
        kNewPage = 2014,
        kPenWidth = 2016
    };
    static constexpr int kToolsWidth = 672;
    static constexpr int kPlainWidth = 149;
    static constexpr int kHeight = 42;

    explicit CPrivateMenu(CmfcVemoDlg* wall);

    void OnInitDialog();
    // Shows or hides the writing tools, then places the toolbar on the wall's screen.
    void showTemplateTools(bool show);
    bool templateToolsShown() const { return m_toolsShown; }
    // The play button in its playing state.
    void setSlideShowOn();
    void toggleSlideShow();
    // A button's picture from a skin file, scaled to the button; false when it cannot be read.
    static bool loadButtonImage(const QString& path, UICONTROL::CButtonEx* button);
    UICONTROL::CButtonEx* button(int id) const;
    CMySliderControl* penWidthSlider() const { return m_slider; }
    // Puts a button's normal or alternate skin on it.
    void setSkin(int id, bool alternate);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addButton(int id, const QString& caption, int xUnits, const char* skin,
                   const char* alternate = nullptr);

    CmfcVemoDlg* m_wall;
    std::map<int, UICONTROL::CButtonEx*> m_buttons;
    std::map<int, std::pair<QString, QString>> m_skins;
    CMySliderControl* m_slider = nullptr;
    bool m_toolsShown = true;
};
