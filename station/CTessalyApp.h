#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
class SingleInstance;
}

// The station's storage folder name (language text "56"), fetched when the application
// object is built.
extern QString g_storageFolderName;

// The station application: start-up, storage root, day folder and the display programs.
// One object per process, built on the GUI thread after the QApplication.
class CTessalyApp {
public:
    CTessalyApp();
    ~CTessalyApp();

    // Runs the program: InitInstance (which runs the main dialog), then ExitInstance.
    // Returns the process exit code.
    int Run();

    bool InitInstance();
    int ExitInstance();

    void InitStorageRoot();
    // Makes the storage root of a folder the user picked (the folder name is added unless
    // the path holds it), creates it, stores it as [STORAGEPATH] LastPath and tells Halvex.
    // False when the folder cannot be created: nothing is stored or changed then.
    bool AdoptPickedStorageRoot(const QString& picked);
    // The storage root, ending with "/". Any thread.
    QString StorageRoot() const;
    void SetStorageRoot(const QString& root);
    // Today's picture folder (created with "Storage" when missing), no trailing "/". Any thread.
    QString GetDayFolder();
    void Show3DWall();
    // 1 when the display program of the current type runs (it is asked to come forward).
    int ActivateDisplayProgram();
    static void StartDisplayProgram(CTessalyApp* app);
    void ToggleAuto3DFolder();

    // Thread bodies; both end early when the application ends.
    static unsigned DelayedDisplayStartThread(CTessalyApp* app);
    static unsigned FtpConnectThread(CTessalyApp* app);

    std::atomic<int> m_autoShow3DFolder{1};
    std::atomic<int> m_ftpConnected{0};
    std::atomic<int> m_saveOneFolder{0};

private:
    // Sleeps up to `ms`; false when the application is ending.
    bool waitUnlessEnding(int ms);
    void joinThreads();

    // The settings window may change the root while save, upload and service threads read it.
    mutable std::mutex m_storageRootMutex;
    QString m_storageRoot;
    std::unique_ptr<platform::SingleInstance> m_instanceLock;
    std::thread m_ftpThread;
    std::thread m_delayedStartThread;
    std::mutex m_endMutex;
    std::condition_variable m_endCv;
    bool m_ending = false;
};

// The application object of the running station (null outside Run).
CTessalyApp* theApp();
