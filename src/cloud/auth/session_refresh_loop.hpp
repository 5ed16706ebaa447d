#pragma once
// session_refresh_loop: the background renewal of the session token. The shell runs the pass
// below every 3000 s for the life of the process, the first time 3000 s after start.

namespace tolvarium {

class App;

// One pass: when the Vault state is registered, unlocked and holds a session, refresh_now.
// A failure is logged as a warning "Refresco periódico falló: {}", a success at debug level.
void session_refresh_pass(App& app);

}  // namespace tolvarium
