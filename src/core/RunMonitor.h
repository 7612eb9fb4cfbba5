#pragma once

#include "core/RunObserver.h"

using RunMonitor = RunObserver;
