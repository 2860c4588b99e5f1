#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "chart/prerequisites/certificate_installer.h"
#include "chart/prerequisites/installer.h"
#include "shared/exec/real_command_executor.h"
#include "support/output_capture.h"
#include "unit/chart/chart_machine.h"

namespace nimbrel::chart::prerequisites {
namespace {

namespace fs = std::filesystem;
using shared::Context;
using testing::FakeReply;
using testing::OutputCapture;

// A temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string path = (fs::temp_directory_path() / "nimbrel-certs-XXXXXX").string();
    if (::mkdtemp(path.data()) != nullptr) path_ = path;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sets an environment variable for the guard's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CertificatesTest, RealMkcertMakesTheLocalhostCertificate) {
  TempDir tmp;
  ASSERT_FALSE(tmp.path().empty());
  const std::string home = tmp.path() + "/home";
  const std::string ca = tmp.path() + "/ca";
  fs::create_directories(home);
  // mkcert reads both; nothing may land in the real home or trust stores.
  ScopedEnv home_env("HOME", home);
  ScopedEnv ca_env("CAROOT", ca);

  FakeMachine machine;
  machine.home = home;
  machine.interactive = false;
  ChartToolEnvironment env = machine.ChartEnv();
  env.tools.executor = shared::exec::NewRealCommandExecutor(false, false);
  env.tools.look_path = nimbrel::prerequisites::DefaultToolEnvironment(shared::Context::Background()).look_path;
  const CertificateInstaller installer(env);
  ASSERT_TRUE(installer.IsInstalled()) << "mkcert must be installed for this test";

  auto made = installer.ForceRegenerate(Context::Background());
  ASSERT_TRUE(made) << made.error().message();
  const std::string dir = CertificateDirectory(home);
  EXPECT_EQ(dir, home + "/.config/nimbrel/certs");
  EXPECT_TRUE(fs::exists(dir + "/localhost.pem"));
  EXPECT_TRUE(fs::exists(dir + "/localhost-key.pem"));
  EXPECT_TRUE(fs::exists(ca + "/rootCA-key.pem"));
  struct stat info {};
  ASSERT_EQ(::stat(dir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  // With the CA in place the refresh only makes new certificate files.
  const auto ca_time = fs::last_write_time(ca + "/rootCA.pem");
  OutputCapture output;
  ASSERT_TRUE(NewInstaller(env).RegenerateCertificatesOnly(Context::Background()));
  EXPECT_NE(output.text().find("Certificates refreshed"), std::string::npos);
  EXPECT_EQ(fs::last_write_time(ca + "/rootCA.pem"), ca_time);
  EXPECT_TRUE(machine.Attached().empty());
}

class CertificateStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    machine_.home = tmp_.path() + "/home";
    machine_.executor->On("mkcert -CAROOT", FakeReply{0, tmp_.path() + "/ca\n", ""});
  }
  shared::Status Generate() {
    auto env = machine_.ChartEnv();
    return CertificateInstaller(env).GenerateCertificates(Context::Background());
  }

  TempDir tmp_;
  FakeMachine machine_;
};

TEST_F(CertificateStepsTest, GeneratesInTheCertificateDirectoryAsWorkingDirectory) {
  fs::create_directories(tmp_.path() + "/ca");
  { std::ofstream(tmp_.path() + "/ca/rootCA-key.pem") << "key"; }
  ASSERT_TRUE(Generate());
  const auto calls = machine_.executor->Calls();
  ASSERT_EQ(calls.size(), 2u);  // CAROOT, then the certificate; the CA is there already
  EXPECT_EQ(calls[1].Command, "mkcert");
  EXPECT_EQ(calls[1].Args, (std::vector<std::string>{"-cert-file", "localhost.pem", "-key-file", "localhost-key.pem",
                                                     "localhost", "127.0.0.1", "::1"}));
  EXPECT_EQ(calls[1].Dir, machine_.home + "/.config/nimbrel/certs");
  EXPECT_TRUE(fs::is_directory(calls[1].Dir));
}

TEST_F(CertificateStepsTest, PasswordPromptIsAnsweredAtTheTerminal) {
  machine_.executor->On("bash -c TRUST_STORES=nss mkcert -install 2>&1",
                        FakeReply{1, "sudo: a terminal is required to read the password", ""});
  ASSERT_TRUE(Generate());
  EXPECT_EQ(machine_.Attached(), (std::vector<std::string>{"bash -c TRUST_STORES=nss mkcert -install"}));

  machine_.executor->On("bash -c TRUST_STORES=nss mkcert -install", FakeReply{1, "", ""});
  auto failed = Generate();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "failed to install mkcert CA: command failed: bash -c TRUST_STORES=nss mkcert -install (exit code: 1): "
            "exit status 1");
}

TEST_F(CertificateStepsTest, PasswordPromptWithoutTerminalFails) {
  machine_.interactive = false;
  machine_.executor->On("bash -c TRUST_STORES=nss mkcert -install 2>&1", FakeReply{1, "sudo password", ""});
  auto failed = Generate();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("failed to install mkcert CA: command failed: bash -c", 0), 0u);
  EXPECT_TRUE(machine_.Attached().empty());
}

TEST_F(CertificateStepsTest, OtherCaFailureFailsAtOnce) {
  machine_.executor->On("bash -c TRUST_STORES=nss mkcert -install 2>&1", FakeReply{1, "no space left", ""});
  auto failed = Generate();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message().rfind("failed to install mkcert CA: ", 0), 0u);
  EXPECT_TRUE(machine_.Attached().empty());
}

TEST_F(CertificateStepsTest, StepFailures) {
  machine_.home = "";
  auto no_home = Generate();
  ASSERT_FALSE(no_home);
  EXPECT_EQ(no_home.error().message(), "failed to get home directory: $HOME is not defined");

  machine_.home = tmp_.path() + "/file";
  { std::ofstream(machine_.home) << "not a directory"; }
  auto no_dir = Generate();
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().message().rfind("failed to create certificate directory: ", 0), 0u);

  machine_.home = tmp_.path() + "/home";
  FakeMachine broken;
  broken.home = machine_.home;
  broken.executor->On("mkcert -CAROOT", FakeReply{2, "", ""});
  auto env = broken.ChartEnv();
  auto no_caroot = CertificateInstaller(env).GenerateCertificates(Context::Background());
  ASSERT_FALSE(no_caroot);
  EXPECT_EQ(no_caroot.error().message().rfind("failed to get mkcert CAROOT: ", 0), 0u);
}

TEST(CertificateRefreshTest, MissingMkcertOnlyWarns) {
  OutputCapture output;
  FakeMachine machine;
  machine.on_path = {"git", "helm"};
  EXPECT_TRUE(NewInstaller(machine.ChartEnv()).RegenerateCertificatesOnly(Context::Background()));
  EXPECT_NE(output.text().find("Could not refresh certificates: mkcert is not installed"), std::string::npos);
}

}  // namespace
}  // namespace nimbrel::chart::prerequisites
