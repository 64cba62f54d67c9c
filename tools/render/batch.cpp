#include "tools/render/batch.h"

#include <malloc.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tools/render/batch_progress.h"
#include "tools/render/group_commit.h"
#include "tools/render/input_file.h"
#include "tools/render/messages.h"
#include "tools/render/output_file.h"
#include "tools/render/output_format.h"
#include "tools/render/render_job.h"
#include "tools/render/shown_name.h"

namespace {

struct Item {
    size_t index; // in the call's list
    std::string input;
    std::string shown; // the input, as messages show it
    OutputTarget target;
    std::string failure; // why it was not rendered, once known
    InputFile source;
    std::unique_ptr<OutputFile> output = std::make_unique<OutputFile>();
    RenderJob job{};
    std::vector<SamplePoint> points;
    RenderReport report;
};

// A job: its own plug-in, and the thread that renders its files one by one.
struct Job {
    std::unique_ptr<FilterHost> host;
    Item* item = nullptr;
    bool assigned = false; // an item is there to render
    bool rendered = false;
    std::thread thread;
};

std::string baseName(const std::string& path)
{
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The input's name, with --type's extension in place of its own, if given.
std::string outputName(const std::string& input, const std::string& type)
{
    std::string name = baseName(input);
    if (type.empty())
        return name;
    const size_t dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "." + type;
}

class Batch {
public:
    Batch(const RenderOptions& options, const std::string& bundle)
        : options_(options), bundle_(bundle), committer_([this](const std::string& why) { failed(why); })
    {
    }
    int run();

private:
    bool plan();
    bool loadAutomation();
    Item* nextItem(Job& job);
    bool prepare(Item& item, FilterHost& host);
    void finish(Job& job);
    void work(Job& job);
    void failed(const std::string& why);
    void drop(Item& item, const std::string& why);

    const RenderOptions& options_;
    const std::string& bundle_;
    std::vector<std::unique_ptr<Item>> items_;
    size_t next_ = 0;
    std::vector<AutomationPoint> automation_;
    std::mutex said_; // messages, the progress line and the count of failures, from either thread
    BatchProgress progress_;
    size_t failures_ = 0, finished_ = 0;
    GroupCommitter committer_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Job*> done_; // jobs whose file is rendered, or failed
    bool stopping_ = false;
};

void Batch::failed(const std::string& why)
{
    std::lock_guard<std::mutex> lock(said_);
    progress_.clear();
    fail(why);
    ++failures_;
    progress_.show(finished_, items_.size(), failures_);
}

// A failed item, said, and its files closed.
void Batch::drop(Item& item, const std::string& why)
{
    failed(why);
    items_[item.index].reset();
}

// Every output decided before anything is written: one a name, none an input.
bool Batch::plan()
{
    struct stat folder {};
    if (stat(options_.outputFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        fail("the output folder " + shownName(options_.outputFolder) + " does not exist or is no folder; create it "
             "first");
        return false;
    }
    std::set<std::string> inputKeys;
    for (const std::string& input : options_.inputs)
        if (const std::string key = fileKey(input); !key.empty())
            inputKeys.insert(key);
    std::map<std::string, const Item*> owners; // output key -> the item that writes it
    const std::string automationKey = options_.automationFile.empty() ? "" : fileKey(options_.automationFile);
    for (const std::string& input : options_.inputs) {
        auto item = std::make_unique<Item>();
        item->index = items_.size();
        item->input = input;
        item->shown = shownName(input);
        const std::string& shown = item->shown;
        const std::string name = options_.outputFolder + "/" + outputName(input, options_.type);
        std::string error;
        if (!resolveOutput(name, input, item->target, error)) {
            item->failure = shown + ": " + error;
        } else if (const std::string key = destinationKey(item->target); owners.count(key) != 0) {
            const Item& owner = *owners[key];
            if (fileKey(owner.input) == fileKey(input) && !fileKey(input).empty()) {
                warn(shown + " is listed twice: rendered once, into " + owner.target.shown);
                continue;
            }
            item->failure = shown + ": its output " + item->target.shown + " is also that of " + owner.shown +
                            "; give the two different names";
        } else if (inputKeys.count(key) != 0) {
            item->failure = shown + ": its output " + item->target.shown + " is one of the inputs; write into another "
                                    "folder";
        } else if (!automationKey.empty() && key == automationKey) {
            item->failure = shown + ": its output " + item->target.shown + " is the automation file";
        } else {
            owners[key] = item.get();
        }
        items_.push_back(std::move(item));
    }
    return true;
}

bool Batch::loadAutomation()
{
    std::string error;
    if (!options_.automationFile.empty() && !readAutomation(options_.automationFile, automation_, error)) {
        fail(error);
        return false;
    }
    return true;
}

// On the control thread: the input opened, its output's format chosen, the
// job's instances started. False with the item's failure said.
bool Batch::prepare(Item& item, FilterHost& host)
{
    std::string error;
    if (!item.source.open(item.input, error)) {
        drop(item, error);
        return false;
    }
    const SF_INFO& info = item.source.info();
    const std::string extension = extensionOf(item.target.given);
    if (options_.type.empty() && !extension.empty() && containerNamed(extension) == 0) {
        drop(item, item.shown + ": qvfx-render writes no ." + shownName(extension) +
                       " files; name the output type with --type");
        return false;
    }
    if (!jobForInput(item.source, options_, item.target, item.job, error)) {
        drop(item, item.shown + ": " + error);
        return false;
    }
    const std::vector<SamplePoint> automation = pointsAtSamples(automation_, info.samplerate);
    {
        std::lock_guard<std::mutex> lock(said_);
        progress_.clear();
        warnAboutCutoffs(options_.cutoffHz, options_.automationFile, automation, info.samplerate, info.frames,
                         item.source.name());
    }
    if (!startRender(host, item.job, options_.cutoffHz, automation, item.points, error)) {
        drop(item, item.shown + ": " + error);
        return false;
    }
    return true;
}

// The next item the job can render, prepared; null when there is none.
Item* Batch::nextItem(Job& job)
{
    while (next_ < items_.size()) {
        Item& item = *items_[next_++];
        if (!item.failure.empty()) {
            drop(item, item.failure);
            continue;
        }
        std::string error;
        if (job.host == nullptr && (job.host = loadFilterHost(bundle_, error)) == nullptr) {
            drop(item, error);
            continue;
        }
        if (prepare(item, *job.host))
            return &item;
    }
    return nullptr;
}

// On the control thread, once the job's thread is done with its item: a
// rendered file goes to be committed, its input is closed.
void Batch::finish(Job& job)
{
    Item& item = *job.item;
    job.item = nullptr;
    {
        std::lock_guard<std::mutex> lock(said_);
        ++finished_;
    }
    if (!job.rendered) {
        drop(item, item.source.whyFailed(item.failure));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(said_);
        progress_.clear();
        if (const std::string shortfall = item.source.shortfall(item.report.frames); !shortfall.empty())
            warn(shortfall);
        warnAboutOutput(item.report, item.job.format, item.target);
        progress_.show(finished_, items_.size(), failures_);
    }
    committer_.add(std::move(item.output), item.shown, static_cast<double>(item.report.frames) / item.job.sampleRate);
    items_[item.index].reset();
}

// A job's thread: the plug-in's audio calls for each file it is given.
void Batch::work(Job& job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return job.assigned || stopping_; });
        if (!job.assigned)
            return;
        job.assigned = false;
        lock.unlock();
        Item& item = *job.item;
        std::string error;
        job.rendered =
            runRender(*job.host, item.job, item.points, INT64_MAX, item.target, *item.output, item.report, error);
        if (!job.rendered)
            item.failure = item.shown + ": " + error;
        lock.lock();
        done_.push_back(&job);
        changed_.notify_all();
    }
}

int Batch::run()
{
    if (!plan() || !loadAutomation())
        return 1;
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const size_t count = std::min(items_.size(), static_cast<size_t>(options_.jobs > 0 ? options_.jobs : cores));
    std::vector<Job> jobs(count);
    // A plug-in that does not load fails the call, not each file.
    if (std::string error; !jobs.empty() && (jobs[0].host = loadFilterHost(bundle_, error)) == nullptr) {
        fail(error);
        return 1;
    }
    for (Job& job : jobs)
        job.thread = std::thread([this, &job] { work(job); });
    size_t running = 0;
    auto launch = [&](Job& job) {
        job.item = nextItem(job);
        if (job.item == nullptr)
            return;
        ++running;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job.assigned = true;
        }
        changed_.notify_all();
    };
    progress_.start(items_.size(), options_.quiet);
    for (Job& job : jobs)
        launch(job);
    while (running > 0) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !done_.empty(); });
            job = done_.back();
            done_.pop_back();
        }
        --running;
        finish(*job);
        launch(*job);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (Job& job : jobs)
        job.thread.join();
    committer_.finish();
    progress_.clear();
    if (!options_.quiet) {
        char line[512];
        std::snprintf(line, sizeof line, "filtered %zu of %zu files (%.2f hours of audio) into %s%s",
                      committer_.placed(), items_.size(), committer_.seconds() / 3600, shownName(options_.outputFolder).c_str(),
                      failures_ == 0 ? "" : ("; " + std::to_string(failures_) + " failed").c_str());
        std::fprintf(stderr, "qvfx-render: %s\n", line);
    }
    return failures_ == 0 ? 0 : 1;
}

} // namespace

int renderBatch(const RenderOptions& options, const std::string& bundle)
{
    // Each file's buffers (a few megabytes) kept in the heap once freed, for
    // the next file: not handed back to the system and faulted in again.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    return Batch(options, bundle).run();
}
