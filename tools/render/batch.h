// Many inputs into one folder in one call (-o FOLDER IN...): each file
// rendered as a single one would be, several at once, the plug-in loaded once
// a job. The calling thread is the plug-in's control thread for every job: it
// opens each input and starts its instances; a thread per job runs the render
// (the plug-in's audio calls) into the file. A failure is named with its file
// and leaves that file's old output; the others go on. Finished files are
// flushed together (one flush of the file system for a group, then each
// file's own, which has little left to do), put in place, then their folders
// flushed: the durability of one file, at a fraction of the cost.
#pragma once

#include <string>

#include "tools/render/options.h"

// The exit status: 0 when every file is in place, 1 when any failed.
int renderBatch(const RenderOptions& options, const std::string& bundle);
