// Objects the pages hold by number (an update found by a check, for instance),
// until they close them with "plugin:resources|close".
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace tickwell {

class ResourceTable {
public:
    std::uint32_t add(std::shared_ptr<void> resource) {
        resources_.emplace(next_, std::move(resource));
        return next_++;
    }
    bool close(std::uint32_t rid) { return resources_.erase(rid) > 0; }

private:
    std::map<std::uint32_t, std::shared_ptr<void>> resources_;
    std::uint32_t next_ = 1;
};

}  // namespace tickwell
