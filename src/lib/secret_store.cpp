/*
 * Wraps libsecret's asynchronous lookup, store and clear under one schema keyed by a single string
 * attribute. Each call boxes its arguments in a Pending that the callback takes ownership of. On a
 * service error the store switches to memory for the rest of the run, and the same call is run
 * again, which then answers from the map. Values saved to the service before the switch are not
 * copied into memory.
 */
#include "lib/secret_store.h"

#include "lib/app_config.h"
#include "platform/diagnostics.h"

#include <libsecret/secret.h>

#include <memory>

namespace lf {
namespace {

const SecretSchema* schema() {
  // The schema is built once on first use; the attributes after the first stay zeroed, which ends
  // the attribute list.
  static const SecretSchema s = [] {
    SecretSchema v{};
    v.name = app_config::IDENTIFIER;
    v.flags = SECRET_SCHEMA_NONE;
    v.attributes[0].name = "key";
    v.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return v;
  }();
  return &s;
}

// Keeps what a callback needs after the caller has returned. `store` must outlive every pending
// call, and each operation sets only one of got or done.
struct Pending {
  SecretStore* store;
  std::string key;
  std::string value;
  std::function<void(std::optional<std::string>)> got;
  std::function<void()> done;
};

// From now on this run keeps its secrets in memory. The error text names the failure of the
// service; it never holds a secret.
void fall_back_to_memory(SecretStore& store, GError* error) {
  // Only the first failure switches the store and logs.
  if (store.in_memory) return;
  store.in_memory = true;
  log_line(std::string("[Lumaframe] no secret service answered (") +
           (error && error->message ? error->message : "unknown error") +
           "); secrets are kept in memory and will not be remembered after Lumaframe closes");
}

}  // namespace

void secret_get(SecretStore& store, const std::string& key,
                std::function<void(std::optional<std::string>)> done) {
  if (store.in_memory) {
    auto it = store.memory.find(key);
    done(it == store.memory.end() ? std::nullopt : std::optional<std::string>(it->second));
    return;
  }
  // The callback takes ownership and wraps it in unique_ptr, so it is freed on every path.
  auto* pending = new Pending{&store, key, {}, std::move(done), {}};
  secret_password_lookup(
      schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_finish(result, &error);
        if (error) {
          fall_back_to_memory(*p->store, error);
          g_error_free(error);
          // The retry runs with in_memory set, so it answers from the map at once; this gives
          // nullopt unless the key was set in memory earlier.
          secret_get(*p->store, p->key, std::move(p->got));
          return;
        }
        std::optional<std::string> value;
        if (secret) {
          value = secret;
          secret_password_free(secret);
        }
        // A lookup that finds nothing and reports no error yields nullopt.
        p->got(std::move(value));
      },
      pending, "key", key.c_str(), nullptr);
}

void secret_set(SecretStore& store, const std::string& key, const std::string& value,
                std::function<void()> done) {
  if (store.in_memory) {
    store.memory[key] = value;
    done();
    return;
  }
  auto* pending = new Pending{&store, key, value, {}, std::move(done)};
  // The keyring shows this label: the product name, a space, then the key.
  const std::string label = std::string(app_config::PRODUCT_NAME) + " " + key;
  secret_password_store(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        // FALSE without an error also counts as failure, so the value still lands in memory, and
        // the log reads "unknown error".
        if (!secret_password_store_finish(result, &error) || error) {
          fall_back_to_memory(*p->store, error);
          if (error) g_error_free(error);
          secret_set(*p->store, p->key, p->value, std::move(p->done));
          return;
        }
        p->done();
      },
      pending, "key", key.c_str(), nullptr);
}

void secret_remove(SecretStore& store, const std::string& key, std::function<void()> done) {
  if (store.in_memory) {
    store.memory.erase(key);
    done();
    return;
  }
  auto* pending = new Pending{&store, key, {}, {}, std::move(done)};
  secret_password_clear(
      schema(), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        // FALSE without an error only means there was nothing to remove.
        secret_password_clear_finish(result, &error);
        if (error) {
          fall_back_to_memory(*p->store, error);
          g_error_free(error);
          // The retry erases the key from the map, which does nothing if it was never stored
          // there, then calls done.
          secret_remove(*p->store, p->key, std::move(p->done));
          return;
        }
        p->done();
      },
      pending, "key", key.c_str(), nullptr);
}

}  // namespace lf
