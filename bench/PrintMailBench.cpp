// The print button of a 1920 x 1080 signing window until the page is handed over (printing
// to a PDF file), against painting the same picture into a QPdfWriter; and the GUI thread's
// longest stall while the mail dialog sends a 5 MB mail to a real SMTP server on loopback.
#include "CSendMailDlg.h"
#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "DeviceSelect.h"
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"

#include "SmtpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

struct Window {
    QTemporaryDir disk;
    QString pdf = disk.filePath(QStringLiteral("page.pdf"));
    std::unique_ptr<CTessalyApp> app;
    std::unique_ptr<CTessalyDlg> dlg;

    Window()
    {
        qputenv("SUITE_CAMERA", "synthetic");
        qputenv("SUITE_PRINT_PDF", pdf.toLocal8Bit());
        platform::setSuiteDir(QStringLiteral(SUITE_DIR));
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        platform::seams().messageBoxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
        app = std::make_unique<CTessalyApp>();
        app->SetStorageRoot(disk.path() + u'/');
        dlg = std::make_unique<CTessalyDlg>(app.get());
        dlg->SetDeviceChooser(std::make_unique<ScriptedDeviceChooser>());
        dlg->OnInitDialog();
        dlg->m_defaultPrinter = 1;
        dlg->show();
        QElapsedTimer t;
        t.start();
        // A photo in the window's first second is refused: try until one is frozen.
        while (!dlg->m_photoFrozen && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!dlg->m_camera->screenFrame().isNull())
                dlg->TakePhoto();
        }
    }
};

void BM_PrintPressToPage(benchmark::State& state)
{
    Window w;
    for (auto _ : state) {
        w.dlg->PrintSignedPhoto();
        state.PauseTiming();
        if (QFileInfo(w.pdf).size() <= 0) {
            state.SkipWithError("no page printed");
            break;
        }
        QFile::remove(w.pdf);
        state.ResumeTiming();
    }
    state.SetLabel("capture of the save zone, page stretched, PDF written");
}
BENCHMARK(BM_PrintPressToPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same picture painted over a page of the same layout and resolution.
// What printing does at its end: the picture stretched over one PDF page.
void paintIntoPdf(const QString& pdf, const QPageLayout& layout, int dpi, const QImage& picture)
{
    QPdfWriter writer(pdf);
    writer.setPageLayout(layout);
    writer.setResolution(dpi);
    QPainter p(&writer);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, writer.width(), writer.height()), picture);
}

void BM_PaintIntoPdfWriter(benchmark::State& state)
{
    Window w;
    QImage picture(w.dlg->m_saveZone.size(), QImage::Format_RGB32);
    w.dlg->render(&picture, QPoint(), QRegion(w.dlg->m_saveZone));
    w.dlg->PrintSignedPhoto();
    const QPageLayout layout = w.dlg->m_print.m_printer->Printer()->pageLayout();
    const int dpi = w.dlg->m_print.m_printer->Printer()->resolution();
    for (auto _ : state) {
        paintIntoPdf(w.pdf, layout, dpi, picture);
        state.PauseTiming();
        QFile::remove(w.pdf);
        state.ResumeTiming();
    }
    state.SetLabel("QPdfWriter, same picture and page");
}
BENCHMARK(BM_PaintIntoPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same with the picture taken from the window each time, as a press must.
void BM_RenderAndPaintIntoPdfWriter(benchmark::State& state)
{
    Window w;
    w.dlg->PrintSignedPhoto();
    const QPageLayout layout = w.dlg->m_print.m_printer->Printer()->pageLayout();
    const int dpi = w.dlg->m_print.m_printer->Printer()->resolution();
    for (auto _ : state) {
        QImage picture(w.dlg->m_saveZone.size(), QImage::Format_RGB32);
        w.dlg->render(&picture, QPoint(), QRegion(w.dlg->m_saveZone));
        paintIntoPdf(w.pdf, layout, dpi, picture);
        state.PauseTiming();
        QFile::remove(w.pdf);
        state.ResumeTiming();
    }
    state.SetLabel("window rendered, then QPdfWriter");
}
BENCHMARK(BM_RenderAndPaintIntoPdfWriter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

// Sends a mail with a 5 MB picture through the dialog while a 1 ms timer on the GUI thread
// notes its longest gap between two ticks.
void BM_MailSendGuiStall(benchmark::State& state)
{
    testsupport::SmtpServer server(QStringLiteral("starttls"));
    if (server.port <= 0) {
        state.SkipWithError("no SMTP server (python3-aiosmtpd)");
        return;
    }
    QTemporaryDir dir;
    platform::setSuiteDir(dir.path());
    LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
    platform::seams().messageBoxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
    QByteArray big(5 * 1024 * 1024, '\0');
    QRandomGenerator gen(5);
    for (char& c : big)
        c = static_cast<char>(gen.bounded(256));
    const QString picture = dir.filePath(QStringLiteral("picture.jpg"));
    QFile f(picture);
    f.open(QIODevice::WriteOnly);
    f.write(big);
    f.close();
    MailSettings settings;
    settings.server.host = QStringLiteral("127.0.0.1");
    settings.server.port = server.port;
    settings.server.security = platform::MailSecurity::StartTls;
    settings.server.user = server.user;
    settings.server.password = server.password;
    settings.server.caFile = server.certFile;
    settings.from = QStringLiteral("station@example.com");

    qint64 worstGapUs = 0;
    for (auto _ : state) {
        CSendMailDlg dlg({picture}, settings);
        dlg.show();
        bool done = false;
        QObject::connect(&dlg, &CSendMailDlg::sendFinished, [&](auto result) {
            done = true;
            if (result != platform::SmtpClient::Result::Sent)
                state.SkipWithError("the mail was not sent");
        });
        QElapsedTimer gap;
        QTimer ticker;
        qint64 longest = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1000);
            gap.restart();
        });
        ticker.start(1);
        dlg.Recipient()->setText(QStringLiteral("guest@example.com"));
        gap.start();
        dlg.SendButton()->click();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        ticker.stop();
        worstGapUs = std::max(worstGapUs, longest);
        state.counters["gui_gap_ms"] = double(longest) / 1000.0;
    }
    state.counters["worst_gui_gap_ms"] = double(worstGapUs) / 1000.0;
    state.SetLabel("5 MB attachment, STARTTLS and login, aiosmtpd on loopback");
}
// The same 1 ms timer with the dialog open and nothing sent, for as long as a send takes:
// what the machine alone does to the GUI thread.
void BM_GuiGapIdle(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::setSuiteDir(dir.path());
    LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
    qint64 worstGapUs = 0;
    for (auto _ : state) {
        CSendMailDlg dlg({}, MailSettings{});
        dlg.show();
        QElapsedTimer gap;
        QTimer ticker;
        qint64 longest = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1000);
            gap.restart();
        });
        ticker.start(1);
        gap.start();
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 1900)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        ticker.stop();
        worstGapUs = std::max(worstGapUs, longest);
        state.counters["gui_gap_ms"] = double(longest) / 1000.0;
    }
    state.counters["worst_gui_gap_ms"] = double(worstGapUs) / 1000.0;
    state.SetLabel("dialog open, nothing sent, 1.9 s");
}
BENCHMARK(BM_GuiGapIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK(BM_MailSendGuiStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
