#pragma once

#include <QString>

class CBitmapEx;
class CButtonST;

// Gives a skinned button its face: the picture stretched to the button's current size on
// white, kept in `bitmap`, drawn with black as the transparent colour. GUI thread.
void LoadButtonSkin(CBitmapEx& bitmap, const QString& path, CButtonST* button);
