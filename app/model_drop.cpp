// The loader runs in a process of its own (model_file.cpp) and the frame looks at it once a
// frame without waiting, so a model of any size is read while the scene goes on moving; only
// the fit and the build, once it has arrived, take place within one frame.
#include "app/model_drop.h"

#include "app/demo.h"
#include "app/globals.h"
#include "app/model_file.h"

#include <cstdio>
#include <string>

namespace {

MODEL_LOAD load;          // the dropped file's, while it is read
std::string loadingLine;  // the overlay's foot meanwhile: "Loading NAME"
std::string refusalLine;  // and after a refusal, for refusalMs
const uint32_t refusalMs = 5000;

// The file's own name, for the overlay, which has no room for a whole path.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// "Loading NAME" until the load ends: nothing else ends it sooner.
void ShowLoading() { ShowNotice(loadingLine.c_str(), 1000 * (modelLoadLimits.wallSeconds + 5)); }

void BeginLoad(const std::string& path) {
    if (load.Pending())
        errorLog.WriteSuccess("The dropped model %s given up for the next", PrintableText(load.Path()).c_str());
    errorLog.WriteSuccess("Loading the dropped model %s", PrintableText(path).c_str());
    load.Begin(path.c_str());
    loadingLine = "Loading " + PrintableText(NameOf(path));
    ShowLoading();
}

void EndLoad() {
    const std::string path = load.Path();
    MODEL_TRIANGLES triangles;
    std::string refusal;
    if (load.Finish(triangles, refusal) && ReplaceSceneModel(path.c_str(), triangles, refusal)) {
        if (scene.notice == loadingLine.c_str()) ShowNotice(nullptr, 0);
        return;
    }
    errorLog.WriteError("%s", refusal.c_str());
    std::fprintf(stderr, "%s\n", refusal.c_str());
    // The overlay, 58 characters wide, names the file by its name where the line has its path.
    const std::string whole = PrintableText(path), name = PrintableText(NameOf(path));
    refusalLine = refusal;
    for (size_t at = refusalLine.find(whole); at != std::string::npos; at = refusalLine.find(whole, at + name.size()))
        refusalLine.replace(at, whole.size(), name);
    ShowNotice(refusalLine.c_str(), refusalMs);
}

}  // namespace

void TakeDroppedModel() {
    if (!appWindow.droppedFile.empty()) {
        BeginLoad(appWindow.droppedFile);
        appWindow.droppedFile.clear();
    }
    if (!load.Pending()) return;
    if (load.Poll(0))
        EndLoad();
    else if (!scene.notice)  // a key's notice came and went meanwhile
        ShowLoading();
}

bool DroppedModelPending() { return load.Pending(); }

void EndDroppedModelLoad() { load.Cancel(); }
