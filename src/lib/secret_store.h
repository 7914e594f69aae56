// The page's secret store: the desktop's secret service through libsecret, or memory for the
// rest of the run when no secret service answers. Used on the main thread only; every operation
// is asynchronous and calls back on the main loop.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace lf {

struct SecretStore {
  bool in_memory = false;  // set for good once the secret service has failed to answer
  std::map<std::string, std::string> memory;
};

// Calls `done` with the value, or nullopt when the key holds no secret.
void secret_get(SecretStore& store, const std::string& key,
                std::function<void(std::optional<std::string>)> done);
void secret_set(SecretStore& store, const std::string& key, const std::string& value,
                std::function<void()> done);
void secret_remove(SecretStore& store, const std::string& key, std::function<void()> done);

}  // namespace lf
