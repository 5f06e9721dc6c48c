#include "app/runtime.h"

#include <algorithm>
#include <thread>

namespace zorvan::app {

Runtime::Runtime(std::size_t threads) : pool_(threads) {}

Runtime::~Runtime() {
    pool_.join();
}

boost::asio::any_io_executor Runtime::executor() {
    return pool_.get_executor();
}

Runtime& runtime() {
    // Never destroyed: tasks may still be running while static objects are torn down at
    // exit, and nothing of ours must run at shutdown.
    static Runtime* instance = new Runtime(std::max<std::size_t>(2, std::thread::hardware_concurrency()));
    return *instance;
}

}  // namespace zorvan::app
