/*
 * Declares lcVb so that other sources can log to it.
 */
#pragma once
#include "platform/os/Log.h"

Q_DECLARE_LOGGING_CATEGORY(lcVb)
