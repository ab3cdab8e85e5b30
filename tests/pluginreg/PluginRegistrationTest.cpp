// Registering and unregistering a plug-in from the window's two buttons, with the boxes seen
// through the message-box seam and the plug-in's own marker telling whether its code ran.
#include "CKobrelDlg.h"
#include "Controls.h"
#include "Paths.h"
#include "PluginGuard.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

namespace {

// Plugin is the library that leaves a mark when its code runs, NoExports is a library without the
// two functions the buttons call, and Text is a file that cannot be loaded at all.
enum class Source { Plugin, NoExports, Text };

// Paths below may use ${SUITE} (the suite folder) and ${OUT} (the folder that holds it).
struct Placed {
    // The default of 0644 lets only the owner write, so a row names a mode only when it tests a
    // refusal.
    const char* path;
    Source source = Source::Plugin;
    int mode = 0644;
};
// The link itself comes first and the place it points to second, the other way round from the
// arguments of QFile::link().
struct Linked {
    const char* path;
    const char* target;
};
struct Folder {
    const char* path;
    int mode; // with the sticky bit 01000
};

// Rows are filled in by position, so the order of the fields matters. Those with defaults stand
// last, and a row that needs a later one has to spell out the ones before it, as in "{}, 0644"
// ahead of the folders.
struct Row {
    const char* name;
    const char* one; // [ActiveX] One of the list file; null: there is no list file
    std::vector<Placed> files;
    const char* result;       // what both exports return
    const char* registerBox;  // null: no box
    const char* uninstallBox; // null: no box
    int loads;                // how often the plug-in's code ran over both presses
    std::vector<Linked> links = {};
    int listMode = 0644;
    std::vector<Folder> folders = {};
};

// Turns an octal mode into Qt's flags: 0644 gives read and write for the owner and the user, and
// read for group and others. The sticky bit has no flag here, which is why folders get their mode
// through chmod() instead.
QFile::Permissions permissionsOf(int mode)
{
    QFile::Permissions p;
    const std::pair<int, QFile::Permission> bits[] = {
        {0400, QFile::ReadOwner}, {0200, QFile::WriteOwner}, {0100, QFile::ExeOwner},
        {0040, QFile::ReadGroup}, {0020, QFile::WriteGroup}, {0010, QFile::ExeGroup},
        {0004, QFile::ReadOther}, {0002, QFile::WriteOther}, {0001, QFile::ExeOther}};
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            p |= permission;
    }
    // Qt's owner flags stand beside the user flags of the same meaning.
    if (mode & 0400)
        p |= QFile::ReadUser;
    if (mode & 0200)
        p |= QFile::WriteUser;
    if (mode & 0100)
        p |= QFile::ExeUser;
    return p;
}

// Sets the application name for as long as the object lives and then puts the old one back, so
// that a box caption can be checked without the name leaking into other tests.
class ScopedCaption {
public:
    // The old name is read in the initializer, before the body replaces it.
    explicit ScopedCaption(const QString& name) : m_old(QCoreApplication::applicationName())
    {
        QCoreApplication::setApplicationName(name);
    }
    ~ScopedCaption() { QCoreApplication::setApplicationName(m_old); }

private:
    QString m_old;
};

struct Press {
    QList<platform::MsgBox> boxes;
    int loads = 0;
};

// Sets the folder up as the row says, opens the window and presses Register, then Uninstall.
Press pressBoth(const Row& row)
{
    QTemporaryDir root;
    // The temporary folder may itself lie behind a symbolic link. Resolving it first keeps that
    // link out of the rows, where it could cause a refusal or a path in a box that no longer
    // matches the placeholders.
    const QString out = QFileInfo(root.path()).canonicalFilePath();
    // The suite sits one level down, so that ${OUT} is a place outside it. As its path begins with
    // `out`, the texts at the end must have the suite replaced first, or ${SUITE}/camera.so would
    // come out as ${OUT}/suite/camera.so.
    const QString suite = out + QStringLiteral("/suite");
    QDir().mkpath(suite + QStringLiteral("/plugins"));
    const auto expand = [&](const char* text) {
        return QString::fromUtf8(text)
            .replace(QStringLiteral("${SUITE}"), suite)
            .replace(QStringLiteral("${OUT}"), out);
    };
    // Whatever the umask, the folders are the user's alone unless the row says otherwise.
    for (const Folder& f : std::vector<Folder>{{"${SUITE}", 0755}, {"${SUITE}/plugins", 0755}})
        ::chmod(QFile::encodeName(expand(f.path)).constData(), mode_t(f.mode));
    // These come after the defaults of 0755, so a row can loosen the suite folder itself as well
    // as add a deeper one. chmod() sets the mode exactly, where mkpath() would leave it to the
    // umask.
    for (const Folder& f : row.folders) {
        QDir().mkpath(expand(f.path));
        ::chmod(QFile::encodeName(expand(f.path)).constData(), mode_t(f.mode));
    }
    // Files follow the folders because copying does not create a missing folder.
    for (const Placed& f : row.files) {
        const QString path = expand(f.path);
        if (f.source == Source::Text)
            testsupport::writeFile(path, "not a library\n");
        else
            QFile::copy(QString::fromUtf8(f.source == Source::Plugin ? TEST_PLUGIN
                                                                     : TEST_PLUGIN_NO_EXPORTS),
                        path);
        // Set last, since a copy takes over the permissions of the library it was made from.
        QFile::setPermissions(path, permissionsOf(f.mode));
    }
    for (const Linked& l : row.links)
        QFile::link(expand(l.target), expand(l.path));
    // A null name leaves the list file out altogether, which is a different case from a list with
    // a blank name.
    if (row.one) {
        const QString list = suite + QStringLiteral("/ocxlst.ini");
        testsupport::writeFile(list, "[ActiveX]\nOne=" + expand(row.one).toUtf8() + '\n');
        QFile::setPermissions(list, permissionsOf(row.listMode));
    }

    const QString marker = out + QStringLiteral("/marker");
    // The plug-in is loaded into this very process and sees its environment, so the marker path
    // and the results must be set before the first press. Both exports get the same result, which
    // is how a row can show that the two buttons judge it differently.
    testsupport::ScopedEnv markerEnv("TEST_PLUGIN_MARKER", marker.toLocal8Bit());
    testsupport::ScopedEnv registerEnv("TEST_PLUGIN_REGISTER", row.result);
    testsupport::ScopedEnv unregisterEnv("TEST_PLUGIN_UNREGISTER", row.result);
    ScopedCaption caption(QStringLiteral("Kobrel"));
    platform::setSuiteDir(suite);
    auto recording = std::make_unique<platform::fake::RecordingMessageBoxes>();
    // The seams own the recorder from the next line on, so this pointer may be used only until the
    // saved boxes return.
    auto* recorded = recording.get();
    auto saved = std::exchange(platform::seams().messageBoxes, std::move(recording));

    Press press;
    {
        // The window lives in this inner block, so it is gone before the message boxes it uses are
        // swapped back, and the owner of each box is compared while the window still exists.
        CKobrelDlg dlg;
        dlg.OnInitDialog();
        dlg.show();
        QTest::mouseClick(static_cast<QWidget*>(GetDlgItem(&dlg, CKobrelDlg::IDC_REGISTER)),
                          Qt::LeftButton);
        QTest::mouseClick(static_cast<QWidget*>(GetDlgItem(&dlg, CKobrelDlg::IDC_UNINSTALL)),
                          Qt::LeftButton);
        for (const platform::MsgBox& box : recorded->shown) {
            EXPECT_EQ(box.owner, &dlg);
            EXPECT_EQ(box.caption, QStringLiteral("Kobrel"));
            EXPECT_EQ(box.buttons, platform::MsgButtons::Ok);
            EXPECT_EQ(box.icon, platform::MsgIcon::None);
        }
        // Copied out now, because the recorder goes away when the seams get their old boxes back.
        press.boxes = recorded->shown;
    }
    platform::seams().messageBoxes = std::move(saved);
    // The plug-in leaves the word once for each load, so the count tells whether its code ran even
    // when a box reports a refusal.
    press.loads = testsupport::readFile(marker).count("loaded");
    // Every text of a row names paths by placeholders again, so rows stay readable.
    for (platform::MsgBox& box : press.boxes)
        box.text.replace(suite, QStringLiteral("${SUITE}")).replace(out, QStringLiteral("${OUT}"));
    return press;
}

} // namespace

TEST(PluginRegistration, EachPressShowsItsBoxAndLoadsOnlyATrustedPlugin)
{
    const Placed plugin{"${SUITE}/camera.so"};
    const Placed outside{"${OUT}/camera.so"};
    // Register takes any result that is not negative: 1 succeeds, while -1 and 0x80004005,
    // negative as a 32-bit number, fail. Uninstall accepts 0 alone, so the row with 1 gets one box
    // of each kind. A library without the exports still counts 2 loads, since it has to be loaded
    // before the functions can be looked up.
    const char* const ok = "OCX注册成功!";
    const char* const unregistered = "注销成功";
    const char* const unregisterFailed = "调用DllUnRegisterServer失败!!!";
    const char* const cannotLoad = "不能载入插件";
    // The box shows the path after it has been worked out: "../camera.so" appears as
    // ${OUT}/camera.so, and the backslashes of a drive path appear as slashes.
    const char* const outsideBox = "插件必须位于程序目录内: ${OUT}/camera.so";
    // Links are refused wherever they lead. The row whose link points out of the suite expects
    // this text and not the one about the folder, and a linked folder on the way is named itself
    // rather than the file behind it.
    const char* const linkBox = "插件路径中有符号链接，拒绝载入: ${SUITE}/camera.so";
    // The box names the folder that is too open, which can be any from the suite down to the one
    // holding the plug-in. A writable folder with the sticky bit passes, because there other users
    // cannot rename or delete files they do not own.
    const char* const pluginsWritable =
        "插件所在文件夹可被其他用户修改，拒绝载入: ${SUITE}/plugins";
    // clang-format off
    const std::vector<Row> rows = {
        {"no list file", nullptr, {plugin}, "0", nullptr, nullptr, 0},
        {"blank name", "   ", {plugin}, "0", nullptr, nullptr, 0},
        {"padded bare name, results 0", "  camera.so  ", {plugin}, "0", ok, unregistered, 2},
        {"results 1", "camera.so", {plugin}, "1", ok, unregisterFailed, 2},
        {"results -1", "camera.so", {plugin}, "-1", "注册插件失败!", unregisterFailed, 2},
        {"a failure code with the top bit set", "camera.so", {plugin}, "0x80004005",
         "注册插件失败!", unregisterFailed, 2},
        {"not a library", "camera.so", {{"${SUITE}/camera.so", Source::Text}}, "0",
         cannotLoad, cannotLoad, 0},
        {"no exports", "camera.so", {{"${SUITE}/camera.so", Source::NoExports}}, "0",
         "OCX注册失败!", "OCX调用DllUnRegisterServer失败!!!", 2},
        {"missing file", "absent.so", {plugin}, "0", cannotLoad, cannotLoad, 0},
        {"a system library's bare name is not searched for", "libm.so.6", {}, "0",
         cannotLoad, cannotLoad, 0},
        {"name in another case, in a sub-folder, with backslashes", "Plugins\\CAMERA.so",
         {{"${SUITE}/plugins/camera.so"}}, "0", ok, unregistered, 2},
        {"absolute path inside", "${SUITE}/plugins/camera.so", {{"${SUITE}/plugins/camera.so"}},
         "0", ok, unregistered, 2},
        {"link inside pointing inside", "camera.so", {{"${SUITE}/plugins/real.so"}}, "0",
         linkBox, linkBox, 0, {{"${SUITE}/camera.so", "${SUITE}/plugins/real.so"}}},
        {"absolute path outside", "${OUT}/camera.so", {outside}, "0", outsideBox, outsideBox, 0},
        {"parent folder", "../camera.so", {outside}, "0", outsideBox, outsideBox, 0},
        {"link inside pointing outside", "camera.so", {outside}, "0", linkBox, linkBox, 0,
         {{"${SUITE}/camera.so", "${OUT}/camera.so"}}},
        {"a linked folder on the way", "linked/camera.so", {{"${SUITE}/plugins/camera.so"}}, "0",
         "插件路径中有符号链接，拒绝载入: ${SUITE}/linked",
         "插件路径中有符号链接，拒绝载入: ${SUITE}/linked", 0,
         {{"${SUITE}/linked", "${SUITE}/plugins"}}},
        {"group-writable plug-in folder", "plugins/camera.so", {{"${SUITE}/plugins/camera.so"}},
         "0", pluginsWritable, pluginsWritable, 0, {}, 0644, {{"${SUITE}/plugins", 0775}}},
        {"others-writable folder deeper down", "plugins/deep/camera.so",
         {{"${SUITE}/plugins/deep/camera.so"}}, "0",
         "插件所在文件夹可被其他用户修改，拒绝载入: ${SUITE}/plugins/deep",
         "插件所在文件夹可被其他用户修改，拒绝载入: ${SUITE}/plugins/deep", 0, {}, 0644,
         {{"${SUITE}/plugins/deep", 0757}}},
        {"group-writable suite folder", "camera.so", {plugin}, "0",
         "插件所在文件夹可被其他用户修改，拒绝载入: ${SUITE}",
         "插件所在文件夹可被其他用户修改，拒绝载入: ${SUITE}", 0, {}, 0644, {{"${SUITE}", 0775}}},
        {"sticky writable folder of the user", "plugins/camera.so",
         {{"${SUITE}/plugins/camera.so"}}, "0", ok, unregistered, 2, {}, 0644,
         {{"${SUITE}/plugins", 01777}}},
        {"drive path", "C:\\Program Files\\camera.ocx", {plugin}, "0",
         "插件必须位于程序目录内: C:/Program Files/camera.ocx",
         "插件必须位于程序目录内: C:/Program Files/camera.ocx", 0},
        {"a folder", "plugins", {plugin}, "0", "插件不是普通文件，拒绝载入: ${SUITE}/plugins",
         "插件不是普通文件，拒绝载入: ${SUITE}/plugins", 0},
        {"group-writable plug-in", "camera.so", {{"${SUITE}/camera.so", Source::Plugin, 0664}},
         "0", "插件文件可被其他用户修改，拒绝载入: ${SUITE}/camera.so",
         "插件文件可被其他用户修改，拒绝载入: ${SUITE}/camera.so", 0},
        {"world-writable list file", "camera.so", {plugin}, "0",
         "配置文件可被其他用户修改，拒绝读取: ${SUITE}/ocxlst.ini",
         "配置文件可被其他用户修改，拒绝读取: ${SUITE}/ocxlst.ini", 0, {}, 0666},
    };
    // clang-format on
    ASSERT_TRUE(QFile::exists(QStringLiteral(TEST_PLUGIN)));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Press press = pressBoth(row);
        QStringList expected;
        // Register comes before Uninstall, as in pressBoth(), and a null adds nothing. Comparing
        // whole lists therefore also catches a box too many or two in the wrong order.
        for (const char* box : {row.registerBox, row.uninstallBox}) {
            if (box)
                expected << QString::fromUtf8(box);
        }
        QStringList shown;
        for (const platform::MsgBox& box : press.boxes)
            shown << box.text;
        EXPECT_EQ(shown, expected);
        // Checked apart from the boxes, because a refusal shown only after the plug-in had run
        // would still look right. A count of 2 also shows that the library was let go between the
        // presses.
        EXPECT_EQ(press.loads, row.loads);
    }
}

// The guard is given made-up file states here, since an ordinary user cannot create files that
// belong to someone else.
TEST(PluginRegistration, OnlyTheUserOrTheAdministratorMayOwnAndWriteTheFilesAndFolders)
{
    // An invented user id: 0 in the cases is the administrator and 1001 stands for some other
    // user.
    constexpr uint32_t self = 1000;
    // The user id is handed in, so the outcome does not depend on who runs the tests.
    const pluginreg::PluginGuard guard(QDir::tempPath(), self);
    using Kind = pluginreg::PluginGuard::FileKind;
    struct Case {
        uint32_t owner;
        bool groupWrite;
        bool othersWrite;
        Kind kind;
        // The start of the refusal without a path; empty means the file or folder is accepted.
        const char* problem;
        bool sticky = false;
    };
    // A foreign owner is reported before open permissions: the folder of 1001 that is writable and
    // sticky gets the owner's text. The sticky bit excuses a folder only, so the last case, a
    // plug-in file with that bit, is still refused; the bit guards the entries of a folder and not
    // the content of a file.
    const Case cases[] = {
        {self, false, false, Kind::Plugin, ""},
        {0, false, false, Kind::Plugin, ""},
        {0, false, false, Kind::List, ""},
        {1001, false, false, Kind::Plugin, "插件文件不属于当前用户，拒绝载入: "},
        {1001, false, false, Kind::List, "配置文件不属于当前用户，拒绝读取: "},
        {self, true, false, Kind::Plugin, "插件文件可被其他用户修改，拒绝载入: "},
        {0, false, true, Kind::Plugin, "插件文件可被其他用户修改，拒绝载入: "},
        {self, false, true, Kind::List, "配置文件可被其他用户修改，拒绝读取: "},
        {self, false, false, Kind::Folder, ""},
        {0, true, true, Kind::Folder, "", true},
        {self, true, true, Kind::Folder, "", true},
        {self, true, false, Kind::Folder, "插件所在文件夹可被其他用户修改，拒绝载入: "},
        {1001, false, false, Kind::Folder, "插件所在文件夹不属于当前用户，拒绝载入: "},
        {1001, true, true, Kind::Folder, "插件所在文件夹不属于当前用户，拒绝载入: ", true},
        {self, true, false, Kind::Plugin, "插件文件可被其他用户修改，拒绝载入: ", true},
    };
    for (const Case& c : cases) {
        // A new status for each case, so nothing set for one carries over to the next.
        platform::FileStatus status;
        // Exactly one of the two flags is set, so no case fails merely for being the wrong type of
        // file.
        status.regularFile = c.kind != Kind::Folder;
        status.folder = c.kind == Kind::Folder;
        status.sticky = c.sticky;
        status.ownerId = c.owner;
        status.groupMayWrite = c.groupWrite;
        status.othersMayWrite = c.othersWrite;
        EXPECT_EQ(guard.permissionProblem(status, c.kind), QString::fromUtf8(c.problem))
            << "owner " << c.owner << " group " << c.groupWrite << " others " << c.othersWrite
            << " sticky " << c.sticky;
    }
}
