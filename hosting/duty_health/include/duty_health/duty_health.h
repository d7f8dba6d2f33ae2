#pragma once
// Task diagnostics in one include: failure back-off, task timing, OCR name and
// digit correction, the diagnostics folder and its writers.

#include "duty_health/diag_files.h"
#include "duty_health/diag_writers.h"
#include "duty_health/failure_tracker.h"
#include "duty_health/name_correction.h"
#include "duty_health/task_timer.h"
