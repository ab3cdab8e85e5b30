#pragma once

#include <QObject>

class QProcess;

namespace platform {

// The desktop's on-screen keyboard ("onboard") for text fields on a touch screen: shown while
// a dialog that asks for text is open, when it is installed. GUI thread.
class OnScreenKeyboard : public QObject {
    Q_OBJECT
public:
    explicit OnScreenKeyboard(QObject* parent = nullptr);
    ~OnScreenKeyboard() override;

    static bool isInstalled();
    // Starts the keyboard unless it runs already; false when it is not installed.
    bool show();
    // Ends the keyboard this object started.
    void hide();
    bool isShown() const;

private:
    QProcess* m_process = nullptr;
};

} // namespace platform
