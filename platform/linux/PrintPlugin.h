#pragma once

// The entry point of the printing plugin (libfernwick_print.so), shared by the plugin and the
// application that loads it.

#include "platform/PdfPrinter.h"
#include "platform/Plugin.h"

namespace fernwick::platform {

// The plugin's exported function: a new printer with the Qt print panel, owned by the caller.
// The plugin's own log lines go to `logLine`.
using MakePluginPdfPrinter = PdfPrinter* (*)(PluginLogLine logLine);

inline constexpr char const* printPluginEntry = "fernwickMakePdfPrinter";

}
