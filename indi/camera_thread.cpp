#include "indi/camera_thread.h"

#include "core/timing.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

struct Job {
    std::function<void()> run;
    CancelToken token;
};

struct CameraThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Job> queue;
    CancelToken running; // the token of the job that runs, null between jobs
    bool stopping = false;
    // The Esc of a cancel has been put into the key queue for the running job (or is held
    // back while the keys of the last job are flushed).
    bool escape_given = false;
};

CameraThread worker;

struct AnswerQueue {
    std::mutex lock;
    std::deque<std::function<void()>> answers;
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

AnswerQueue answers;

bool token_set(const CancelToken& token) { return token != nullptr && token->load(); }

// The front end of the camera thread. Its pump is where the camera code's waits sleep; a
// cancel ends the sleep early and leaves an Esc in the key queue.
void pump(uint32_t timeout_ms, bool key_wanted) {
    std::unique_lock<std::mutex> guard(worker.lock);
    const auto cancelled = [] { return token_set(worker.running) && !worker.escape_given; };
    if (!key_wanted && timeout_ms > 0) {
        worker.changed.wait_for(guard, std::chrono::milliseconds(timeout_ms), cancelled);
    }
    if (key_wanted || cancelled()) {
        worker.escape_given = worker.escape_given || !key_wanted;
        guard.unlock();
        kbd_push(KEY_ESC, 1);
    }
}

void no_bell() {}

constexpr FrontEnd CAMERA_THREAD_FRONT_END = {
    .name = "indi",
    .open = nullptr,
    .close = nullptr,
    .present = nullptr,
    .pump = pump,
    .bell = no_bell,
    .before_exit = nullptr,
};

void run_jobs() {
    frontend_install(&CAMERA_THREAD_FRONT_END);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> guard(worker.lock);
            worker.changed.wait(guard, [] { return worker.stopping || !worker.queue.empty(); });
            if (worker.stopping) {
                worker.queue.clear();
                return;
            }
            job = std::move(worker.queue.front());
            worker.queue.pop_front();
            // A cancel reaches the job from now on, but its Esc waits until the keys of the
            // last job are flushed: the flush pumps, and would take it.
            worker.running = job.token;
            worker.escape_given = true;
        }
        flush_keyboard();
        {
            std::lock_guard<std::mutex> guard(worker.lock);
            worker.escape_given = false;
        }
        job.run();
        flush_keyboard();
        std::lock_guard<std::mutex> guard(worker.lock);
        worker.running = nullptr;
    }
}

} // namespace

CancelToken make_cancel_token() { return std::make_shared<std::atomic<bool>>(false); }

void camera_thread_start() {
    std::lock_guard<std::mutex> guard(worker.lock);
    if (!worker.thread.joinable()) {
        worker.stopping = false;
        worker.thread = std::thread(run_jobs);
    }
}

void camera_thread_stop() {
    camera_thread_cancel_all();
    {
        std::lock_guard<std::mutex> guard(worker.lock);
        worker.stopping = true;
    }
    worker.changed.notify_all();
    if (worker.thread.joinable()) {
        worker.thread.join();
    }
}

void camera_thread_post(std::function<void()> job, CancelToken token) {
    {
        std::lock_guard<std::mutex> guard(worker.lock);
        worker.queue.push_back({std::move(job), token != nullptr ? token : make_cancel_token()});
    }
    worker.changed.notify_all();
}

void camera_thread_run(std::function<void()> job) {
    std::mutex done_lock;
    std::condition_variable done_changed;
    bool done = false;
    camera_thread_post([&] {
        job();
        std::lock_guard<std::mutex> guard(done_lock);
        done = true;
        done_changed.notify_all();
    });
    std::unique_lock<std::mutex> guard(done_lock);
    done_changed.wait(guard, [&] { return done; });
}

void camera_thread_cancel(const CancelToken& token) {
    {
        std::lock_guard<std::mutex> guard(worker.lock);
        token->store(true);
    }
    worker.changed.notify_all();
}

void camera_thread_cancel_all() {
    {
        std::lock_guard<std::mutex> guard(worker.lock);
        for (Job& job : worker.queue) {
            job.token->store(true);
        }
        if (worker.running != nullptr) {
            worker.running->store(true);
        }
    }
    worker.changed.notify_all();
}

bool camera_job_cancelled() {
    std::lock_guard<std::mutex> guard(worker.lock);
    return token_set(worker.running);
}

void driver_thread_post(std::function<void()> answer) {
    {
        std::lock_guard<std::mutex> guard(answers.lock);
        answers.answers.push_back(std::move(answer));
    }
    const uint64_t one = 1;
    if (write(answers.fd, &one, sizeof one) < 0) {
        // The counter is already non-zero: the descriptor is readable all the same.
    }
}

int driver_thread_fd() { return answers.fd; }

void driver_thread_run_posted() {
    uint64_t count = 0;
    if (read(answers.fd, &count, sizeof count) < 0) {
        // Nothing was signalled; the queue is looked at all the same.
    }
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> guard(answers.lock);
        ready.swap(answers.answers);
    }
    for (std::function<void()>& answer : ready) {
        answer();
    }
}
