// The program's global objects. Every object lives for the whole run with static storage;
// the stages of the run share nothing except through these.
#pragma once

#include "glservices/log_file.h"
#include "platform/app_window.h"
