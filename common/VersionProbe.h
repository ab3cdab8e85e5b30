#pragma once

// True on every supported system (the modern window and touch features are present).
int isVistaOrLater();

// Stored by the signing window when it opens; read by the pen code.
extern int g_isVistaOrLater;
