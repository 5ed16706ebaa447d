#pragma once
// One running instance per user and data folder. The first instance listens on an abstract
// local socket named after its data folder; a later launch hands its arguments and working
// directory to it and ends.

#include <functional>
#include <string>
#include <vector>

namespace tolvarium::gtk {

class SingleInstance {
public:
    using Handler = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

    // True when this process is the first instance (it now listens); false when another
    // instance took the launch over.
    bool acquire(const std::string& name, const std::vector<std::string>& args);
    // Starts calling `handler` on the main loop for each later launch.
    void listen(Handler handler);
    // Stops listening (before a restart).
    void release();
    ~SingleInstance() { release(); }

private:
    int fd_ = -1;
    unsigned watch_ = 0;
    Handler handler_;
};

}  // namespace tolvarium::gtk
