#include "cloud/client/worker_url.hpp"

#include "support/service_urls.hpp"

namespace tolvarium {

std::string worker_base_url() { return service_setting("TOLVARIUM_WORKER_URL", kDefaultWorkerUrl); }

}  // namespace tolvarium
