#include "cloud/account/session_token.hpp"

#include "cloud/auth/with_session.hpp"

namespace tolvarium {

SessionTokenGetter held_session_token() {
    return [](SharedVault& state) { return with_session(state); };
}

}  // namespace tolvarium
