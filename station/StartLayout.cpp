#include "StartLayout.h"

#include "DialogUnits.h"

namespace startwindow {

// The photo button leads on the left; the display programs and the lottery fill a grid of
// three beside it, the station's own commands the second row, the programs the suite does
// not ship the third.
const std::vector<ButtonSpec>& Buttons()
{
    static const std::vector<ButtonSpec> buttons = {
        {1, {24, 72, 122, 82}, "拍照", true, "sign.jpg"},
        {1052, {156, 72, 63, 39}, "抽奖", true, "lottery.jpg"},
        {1053, {225, 72, 63, 39}, "3D签到", true, "photowall.jpg"},
        {1097, {294, 72, 63, 39}, "打印墙", true, "dunmere.jpg"},
        {5, {156, 115, 63, 39}, "管理", true, "manage.jpg"},
        {2, {225, 115, 63, 39}, "退出", true, "quit.jpg"},
        {1082, {294, 115, 63, 39}, "留言板", true, "message.jpg"},
        {1084, {24, 158, 122, 39}, "双屏拍照", false, "mutiphoto.jpg"},
        {1077, {156, 158, 63, 39}, "树叶签到", true, "leaf.jpg"},
        {1080, {225, 158, 63, 39}, "照片墙", true, "wall.jpg"},
        {1086, {294, 158, 63, 39}, "随意墙", true, "NonRegular.jpg"},
    };
    return buttons;
}

const ButtonSpec* FindButton(int id)
{
    for (const ButtonSpec& b : Buttons()) {
        if (b.id == id)
            return &b;
    }
    return nullptr;
}

QSize TemplateClientSize()
{
    return dialog::DluToPixels(QRect(0, 0, 379, 221)).size();
}

std::pair<float, float> ScaleFactors(QSize screen)
{
    const QSize client = TemplateClientSize();
    return {float(screen.width()) / float(client.width()),
            float(screen.height()) / float(client.height())};
}

QRect ScreenRect(int id, QSize screen)
{
    const ButtonSpec* b = FindButton(id);
    if (!b)
        return QRect();
    const auto [sx, sy] = ScaleFactors(screen);
    const QRect g = dialog::DluToPixels(b->dlu);
    return QRect(int(g.x() * double(sx)), int(g.y() * double(sy)), int(g.width() * double(sx)),
                 int(g.height() * double(sy)));
}

} // namespace startwindow
