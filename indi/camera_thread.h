// The driver's camera thread: the one thread that runs the program's camera code, one job at a
// time in the order the jobs were posted. INDI's thread posts the jobs and gets its answers
// back through a queue that it drains when the queue's descriptor becomes readable.
//
// While a job runs, the camera code sees this thread's front end: a job's cancel token, once
// set, reads as a waiting Esc key (escape_pending), so an exposure wait, a download or a relay
// pulse ends as it ends when the user presses Esc. A wait for a key (which the program's
// message boxes would do) is answered with Esc at once, so nothing here ever waits for a
// person.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

using CancelToken = std::shared_ptr<std::atomic<bool>>;
CancelToken make_cancel_token();

// Starts the thread (once); its front end is installed from the thread itself.
void camera_thread_start();
// Cancels every job, lets the running one end, drops the others and ends the thread.
void camera_thread_stop();
// Queues a job; the token (a fresh one when null) cancels it, also before it starts.
void camera_thread_post(std::function<void()> job, CancelToken token = nullptr);
// Queues a job and waits until it has run.
void camera_thread_run(std::function<void()> job);
// Sets the token, and wakes the running job's wait when it is that job's.
void camera_thread_cancel(const CancelToken& token);
// Sets the token of the running job and of every job queued.
void camera_thread_cancel_all();
// On the camera thread: true when the running job's token is set.
bool camera_job_cancelled();

// Answers for INDI's thread: posted from any thread, run by driver_thread_run_posted in the
// order posted.
void driver_thread_post(std::function<void()> answer);
// Readable while answers wait.
int driver_thread_fd();
void driver_thread_run_posted();
