#pragma once

// Everything the programs use of Halvex.
#include "CAutoSizePrinter.h"
#include "CIni.h"
#include "CMyPen.h"
#include "Controls.h"
#include "Display.h"
#include "Language.h"
#include "MonitorManager.h"
#include "Notify.h"
#include "PhotoSettings.h"
#include "SeatGuide.h"
#include "StationNetwork.h"
#include "Storage.h"
#include "tstring.h"
