#include "support/secret_service.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <thread>

namespace zindlebot::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A session bus with a socket of its own and no service directories: nothing on it can
// start (activate) a program, so only the daemons the fixture starts ever serve requests.
std::string busConfig(const std::string& socketPath) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" +
         socketPath +
         "</listen>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

bool secretServiceOwned(const std::string& address) {
  ProgramRun reply = run({"dbus-send", "--bus=" + address, "--print-reply",
                          "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                         std::nullopt, {}, std::chrono::seconds(10));
  return reply.status == 0 && reply.out.find("boolean true") != std::string::npos;
}

}  // namespace

Status SecretService::start() {
  try {
    dir_ = std::make_unique<TempDir>();
    const std::string root = dir_->path();
    for (const char* sub : {"home", "data", "config", "cache", "runtime"}) {
      fs::create_directories(root + "/" + sub);
    }
    fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    // From here on the test process can only ever reach this fixture's bus, even if the
    // start fails half-way and a careless test goes on.
    address_ = "unix:path=" + root + "/bus";
    busAddress_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    std::ofstream(root + "/bus.conf") << busConfig(root + "/bus");

    bus_ = std::make_unique<Session>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + root + "/bus.conf", "--nofork", "--print-address=1"});
    bus_->closeInput();
    // The daemon prints its address once it listens.
    if (!bus_->readLine(std::chrono::seconds(20))) {
      return fail("dbus-daemon did not start: " + bus_->errorOutput());
    }

    EnvChanges env = environment();
    env.push_back({"DISPLAY", std::nullopt});
    env.push_back({"WAYLAND_DISPLAY", std::nullopt});
    keyring_ =
        std::make_unique<Session>(std::vector<std::string>{"gnome-keyring-daemon", "--foreground",
                                                           "--unlock", "--components=secrets"},
                                  env);
    // The login keyring's password; the daemon reads it from standard input to its end.
    keyring_->write("test-keyring-password");
    keyring_->closeInput();

    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!secretServiceOwned(address_)) {
      if (Clock::now() > deadline) {
        return fail("gnome-keyring-daemon did not serve the Secret Service: " +
                    keyring_->errorOutput());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  } catch (const std::exception& e) {
    return fail(std::string("start Secret Service: ") + e.what());
  }
}

SecretService::~SecretService() {
  // Keyring first, then the bus it is connected to, then their files.
  keyring_.reset();
  bus_.reset();
  dir_.reset();
  busAddress_.reset();
}

EnvChanges SecretService::environment() const {
  const std::string root = dir_ ? dir_->path() : std::string();
  return {
      {"DBUS_SESSION_BUS_ADDRESS", address_}, {"HOME", root + "/home"},
      {"XDG_DATA_HOME", root + "/data"},      {"XDG_CONFIG_HOME", root + "/config"},
      {"XDG_CACHE_HOME", root + "/cache"},    {"XDG_RUNTIME_DIR", root + "/runtime"},
  };
}

std::string SecretService::home() const { return dir_ ? dir_->path() + "/home" : std::string(); }

}  // namespace zindlebot::testing
