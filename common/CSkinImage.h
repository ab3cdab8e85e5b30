#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

class QEvent;
class QWidget;
class SkinImageWindow;

// Shows one picture file stretched over a small child widget of its own. Load the file, then
// Create the widget over a parent window; the widget takes no mouse input, so clicks reach
// the window beneath. The object owns the widget: Load, Release and the destructor destroy
// it, and when the parent destroys it first the object releases itself. GUI thread only.
class CSkinImage : public QObject {
    Q_OBJECT
public:
    explicit CSkinImage(QObject* parent = nullptr);
    ~CSkinImage() override;

    // Destroys an existing widget (which releases everything), then reads the file. Always
    // true: a file that does not decode leaves an empty picture, on which Create fails.
    bool Load(const QString& path);
    // Creates and shows the widget over `parent` at rect's position; a width or height of 0
    // or less takes the picture's own. False without a picture, without a parent, or when
    // the widget exists already.
    virtual bool Create(QWidget* parent, const QRect& rect);
    // Destroys the widget and frees the picture. Always true.
    virtual bool Release();

    // The child widget, null before Create and after Release; its owner shows and hides it.
    QWidget* widget() const;
    const QImage& image() const { return m_image; }
    const QString& path() const { return m_path; }

protected:
    // Events of the widget other than painting; true when handled. This class handles none.
    virtual bool HandleMessage(QEvent* event);
    void setImage(const QImage& image) { m_image = image; }

private:
    friend class SkinImageWindow;
    void windowDestroyed();
    void destroyWindow();

    SkinImageWindow* m_window = nullptr;
    bool m_windowDying = false;
    QImage m_image;
    QString m_path;
};
