/*
 * Holds the signing window's control table and computes where the controls land on a screen.
 * Positions start as dialog units, pass through DluToPixels, and are then stretched by the ratio
 * of screen size to TemplateClientSize, separately for x and y, so controls distort with the
 * screen's shape. The picture area found this way is what callers hand to SaveZone and PreviewRect
 * as the fallback for unset edges. The remaining functions are independent rules for the template
 * list and the large-screen layout, and nothing here keeps state beyond two constant tables.
 */
#include "SigningLayout.h"

#include <cmath>

namespace signing {

const std::vector<ControlSpec>& Controls()
{
    // Built on the first call and kept until the program ends, so the references and the pointers
    // from FindControl stay valid. Buttons carry a skin file; the other kinds have null there, so
    // test skin before using it.
    static const std::vector<ControlSpec> controls = {
        {1000, Kind::Picture, {0, 0, 556, 442}, "", true, nullptr},
        {1001, Kind::DefaultButton, {561, 283, 47, 27}, "拍照", true, "cap.jpg"},
        {1002, Kind::Button, {613, 283, 47, 27}, "保存", true, "Save.jpg"},
        {1004, Kind::Button, {561, 255, 47, 27}, "重签", true, "rewrite.jpg"},
        {1005, Kind::Button, {613, 339, 47, 27}, "引位", true, "search.jpg"},
        {1006, Kind::Button, {613, 227, 47, 27}, "显隐框", true, "ShowHide.jpg"},
        {1007, Kind::Button, {561, 368, 47, 27}, "邮件", true, "Mail.jpg"},
        {1008, Kind::Button, {579, 116, 26, 20}, "自定义", true, "definepen.jpg"},
        {1009, Kind::Slider, {576, 101, 59, 14}, "", true, nullptr},
        {1010, Kind::Button, {579, 160, 26, 20}, "黑", true, "blackpen.jpg"},
        {1011, Kind::Button, {579, 182, 26, 20}, "蓝", true, "bluepen.jpg"},
        {1012, Kind::Button, {579, 138, 26, 20}, "红", true, "redpen.jpg"},
        {1013, Kind::Label, {561, 426, 95, 8}, "签名人数:0", true, nullptr},
        {1014, Kind::Button, {611, 205, 26, 20}, "土黄", true, "YellowPen.jpg"},
        {1015, Kind::Button, {561, 339, 47, 27}, "打印", true, "print.jpg"},
        {1016, Kind::Button, {561, 311, 47, 27}, "录音", true, "record.jpg"},
        {1017, Kind::Button, {611, 182, 26, 20}, "墨绿", true, "GreenPen.jpg"},
        {1018, Kind::Button, {579, 205, 26, 20}, "紫", true, "PurplePen.jpg"},
        {1019, Kind::List, {575, 19, 73, 70}, "", true, nullptr},
        {1023, Kind::Label, {492, 13, 52, 9}, "", false, nullptr},
        {1032, Kind::Button, {610, 160, 26, 20}, "荧光笔", true, "maskpen.jpg"},
        {1033, Kind::Button, {610, 138, 26, 20}, "铅笔", true, "pen.jpg"},
        {1066, Kind::Button, {613, 368, 47, 27}, "返回", true, "return.jpg"},
        {1067, Kind::Button, {613, 255, 47, 27}, "相册墙", true, "AlreadySign.jpg"},
        {1068, Kind::Button, {610, 116, 26, 20}, "毛笔", true, "BrushPen.jpg"},
        {1069, Kind::Label, {443, 46, 38, 9}, "相框选择", false, nullptr},
        {1070, Kind::Label, {589, 91, 41, 8}, "笔触大小:", true, nullptr},
        {1071, Kind::Button, {613, 311, 47, 27}, "重录", true, "reaudio.jpg"},
        {1072, Kind::Button, {502, 364, 47, 27}, "帮助", false, "help.jpg"},
        {1073, Kind::Button, {613, 395, 47, 27}, "回复", true, "response.jpg"},
        {1077, Kind::Label, {570, 0, 95, 15}, "微信扫一扫，取回你的相片", false, nullptr},
        {1078, Kind::Frame, {575, 18, 73, 70}, "", false, nullptr},
        {1084, Kind::Frame, {597, 41, 27, 26}, "", false, nullptr},
        {1085, Kind::Button, {502, 311, 47, 27}, "微博", false, "weibo.jpg"},
        {1087, Kind::Button, {561, 396, 47, 27}, "视频", false, "Vedio.jpg"},
        {1095, Kind::Button, {561, 227, 47, 27}, "摄像头", false, "camera.jpg"},
    };
    return controls;
}

// Linear search by id; null for an id that is not in the table.
const ControlSpec* FindControl(int id)
{
    for (const ControlSpec& c : Controls()) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

QSize TemplateClientSize()
{
    return DluToPixels(QRect(0, 0, 665, 442)).size();
}

QRect PictureRect(QSize screen)
{
    // The client size goes through the same unit conversion as the controls, so the ratio compares
    // pixels with pixels.
    const double sx = double(screen.width()) / TemplateClientSize().width();
    const QRect picture = DluToPixels(FindControl(1000)->dlu);
    // The width is the scaled right edge of control 1000, measured from screen x 0. With a
    // 1000-pixel client, a right edge at 800 and a 2000-pixel screen, sx is 2 and the area is 1600
    // wide.
    return QRect(0, 0, int(sx * (picture.x() + picture.width())), screen.height());
}

QRect ControlRect(int id, QSize screen)
{
    const QSize client = TemplateClientSize();
    const double sx = double(screen.width()) / client.width();
    const double sy = double(screen.height()) / client.height();
    // The id must be one from Controls(), because the lookup result is used directly.
    const QRect g = DluToPixels(FindControl(id)->dlu);
    return QRect(int(g.x() * sx), int(g.y() * sy), int(g.width() * sx), int(g.height() * sy));
}

QRect SaveZone(int left, int top, int right, int bottom, const QRect& pictureRect)
{
    // One nonzero edge per axis is enough, so a zone that starts at the corner still counts: (0,
    // 0, 640, 480) gives 640 x 480. (100, 0, 500, 0) has no vertical extent and falls back to the
    // picture area.
    if ((left != 0 || right != 0) && (top != 0 || bottom != 0))
        return QRect(left, top, right - left, bottom - top);
    return pictureRect;
}

QRect PreviewRect(int left, int top, int right, int bottom, const QRect& pictureRect)
{
    // Either zero replaces both edges. With a picture area of 800 x 600 at the origin, (10, 20, 0,
    // 300) becomes right 800 and bottom 600, a 790 x 580 preview; the 300 is dropped.
    if (right == 0 || bottom == 0) {
        right = pictureRect.x() + pictureRect.width();
        bottom = pictureRect.y() + pictureRect.height();
    }
    return QRect(left, top, right - left, bottom - top);
}

bool LargeScreenTooSmall(QSize screen)
{
    // Both directions must fall short to refuse the screen: 800 x 1280 passes on its height alone.
    return screen.width() < 1024 && screen.height() < 768;
}

int ThumbnailHeight(int listWidth, QSize screen)
{
    // Keeps both divisions below away from zero. A list 100 wide on a 1920 x 1080 screen gives
    // 1080 / 19.2 = 56.25, so 56.
    if (listWidth <= 0 || screen.width() <= 0)
        return 0;
    return int(screen.height() / (double(screen.width()) / listWidth));
}

QStringList TemplateFiles(const QStringList& fileNames, int displayType)
{
    QStringList out;
    for (const QString& name : fileNames) {
        const QString lower = name.toLower();
        // A substring test, so ".png" may stand anywhere in the name. Lower case serves the
        // comparison only; the list gets the name as it was.
        if (!lower.contains(QStringLiteral(".png")))
            continue;
        const bool leaf = lower.contains(QStringLiteral("leaf.png"));
        // Keeps a name when both sides agree: type 2 with a leaf file, or another type with a file
        // that is not one. "MyLeaf.PNG" passes for type 2 only.
        if ((displayType == 2) == leaf)
            out << name;
    }
    return out;
}

const std::vector<LayoutRow>& LargeScreenLayout()
{
    // Filled once by the lambda on first use. Each control of the table has exactly one row here,
    // so a control added to Controls() needs its row too.
    static const std::vector<LayoutRow> rows = [] {
        std::vector<LayoutRow> r = {{1019, 4, 100, 2},
                                    {1078, 4, 100, 2},
                                    {1023, 1, 100, 0},
                                    {1077, 1, 100, 0},
                                    {1069, 1, 100, 0}};
        for (int id : {1070, 1009, 1012, 1011, 1010, 1008, 1014, 1017, 1018, 1087,
                       1006, 1007, 1005, 1016, 1068, 1033, 1032, 1001, 1095, 1004,
                       1015, 1073, 1085, 1002, 1067, 1066, 1013, 1071, 1072})
            r.push_back({id, 4, 100, 2});
        r.push_back({1084, 1, 100, 0});
        r.push_back({1000, 0x20, 100, 2});
        return r;
    }();
    return rows;
}

} // namespace signing
