/*
 * Defines the logging category lcVb under the name "vb".
 */
#include "platform/vb/Log.h"

TELVAR_LOGGING_CATEGORY(lcVb, "vb")
