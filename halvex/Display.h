#pragma once

#include <QString>

// Display programs by type: 1 the 3D wall Sorvane, 2 the leaf wall, 3 the photo wall and
// 4 the free wall (all three the program Zephane), 5 the print wall Dunmere.

// [version] displaytype of the settings file; 1 when the key is missing.
int GetDisPlayType();
// Keeps 1 to 5 in [version] displaytype; other values are ignored.
void SetDisplayType(int type);

// Starts the 3D wall when it does not run and hands it `folder` (null: none) with dwData;
// a running wall gets the folder and is raised. Never waits.
void ShowPictureBy3D(const QString& folder, quint64 dwData);
// Starts Zephane with the switch ("-PhotoWall", "-NonRegular" or null) when it does not run,
// else raises it. Never waits.
void ShowLeafByZephane(const QString& switchArg);
// Starts the print wall when it does not run and hands it `folder` (null: none); a running
// print wall is raised. Never waits.
void BeginDunmere(const QString& folder);
// Nonzero when a process runs the executable ("Sorvane.exe" or "Sorvane").
int FindProcess(const QString& exeName);
