/*
 * Answers with a constant 1; the separate flag starts at 0.
 */
#include "VersionProbe.h"

int g_isVistaOrLater = 0;

int isVistaOrLater()
{
    return 1;
}
