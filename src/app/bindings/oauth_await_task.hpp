#pragma once
// cloud_oauth_await as the dispatcher runs it: a task that holds no worker while it waits for
// the browser to come back, which can take minutes. The wait is a timer on the runtime that the
// callback's announcement cuts short; only the code exchange that follows (one request, the
// profile look-up after it) runs on a worker. Answers as commands::cloud_oauth_await does.

#include "app/dispatch/bindings.hpp"
#include "app/runtime/runtime.hpp"

namespace tolvarium {

// The deferred body of the row `cloud_oauth_await` on `runtime`, which must outlive every call.
// When the runtime stops while an await waits, the request is answered as dropped.
DeferredBody oauth_await_task(Runtime& runtime);

}  // namespace tolvarium
