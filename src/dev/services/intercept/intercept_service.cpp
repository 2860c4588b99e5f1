/*
 * Runs one Telepresence intercept from start to finish: checks the input and the cluster, connects
 * Telepresence to the wanted namespace, creates the intercept, holds it until the context ends and
 * then undoes it. Each step records what it is about to change in members such as
 * original_namespace_ and intercept_attempted_, and cleanup decides from these what to undo, so
 * they must be set before the commands they describe. Cleanup runs under a context of its own,
 * because the main one has usually ended by then. It runs once per object, so a Service is good
 * for a single intercept.
 */
#include "dev/services/intercept/intercept_service.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "cluster/models/cluster_name.h"
#include "dev/models/dev_errors.h"
#include "dev/models/names.h"
#include "dev/providers/kubectl/provider.h"
#include "shared/context/context.h"
#include "shared/error/outcome.h"
#include "shared/text/strings.h"
#include "shared/ui/terminal.h"

namespace nimbrel::dev::intercept {
namespace {

using shared::Context;
using shared::Error;
using shared::Fail;
using shared::Status;
using shared::text::Contains;
namespace ui = shared::ui;

// `jq -r` prints the name without quotes and prints "null" for a missing member. The exit status
// is that of jq, the last command in the pipe, so a failing telepresence can show up merely as
// empty output; getCurrentNamespace handles both.
constexpr std::string_view kNamespacePipeline = "telepresence status --output json | jq -r '.user_daemon.namespace'";

Error Invalid(std::string message) { return Error::Typed(ErrInvalidIntercept{}, std::move(message)); }

// A port name as Kubernetes allows it (IANA service name: at most 15
// lower-case letters, digits and '-', with a letter) or a port number.
bool IsRemotePort(std::string_view text) {
  // Neither ':' nor a space gets through, so the text cannot add a further part to the
  // "local:remote" argument it becomes. "http-api" and "8080" pass, "-http" does not.
  if (text.empty() || text.size() > 15 || text.front() == '-' || text.back() == '-') return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// The key of an HTTP header "key=value": an HTTP token, never an option.
bool IsHeaderKey(std::string_view key) {
  // The token characters below do not include '=', which is what separates the key from the value.
  if (key.empty() || key.front() == '-') return false;
  for (char c : key) {
    const bool token = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!token) return false;
  }
  return true;
}

// A header value holds no control character: CR LF would end the header
// and smuggle in another one.
bool IsHeaderValue(std::string_view value) {
  for (char c : value) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and UTF-8 values
    // would be refused. A tab is refused too; an empty value passes.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

Service::Service(std::shared_ptr<shared::exec::CommandExecutor> executor, InterceptOptions options)
    : executor_(std::move(executor)), options_(std::move(options)) {}

std::unique_ptr<Service> NewService(std::shared_ptr<shared::exec::CommandExecutor> executor, InterceptOptions options) {
  return std::make_unique<Service>(std::move(executor), std::move(options));
}

Status Service::StartIntercept(const Context& ctx, const Context& cleanup_ctx, const std::string& service_name,
                               InterceptFlags flags) {
  // `flags` is this method's own copy: validation also fills in the default namespace, and the
  // steps below rely on it.
  if (auto valid = validateInputs(service_name, flags); !valid) {
    return Fail(Error::Typed(ErrInvalidIntercept{}, "validation failed: " + valid.error().message(), valid.error()));
  }
  // Comes before anything is changed, so a failure here has nothing to undo.
  if (auto checked = checkKubernetesContext(ctx); !checked) return checked;

  ui::Info("Setting up intercept...");
  if (auto ensured = ensureCorrectNamespace(ctx, flags.Namespace); !ensured) {
    if (shared::WasInterrupted(ctx)) return interrupted(cleanup_ctx);
    return Fail(Error::Typed(ErrTelepresence{}, "failed to ensure correct namespace: " + ensured.error().message(),
                             ensured.error()));
  }
  // Recorded only once the namespace is in place. If the switch is interrupted earlier, both are
  // still empty: cleanup then skips `leave` and, as the empty namespace differs from the original
  // one, reconnects to the original.
  current_service_ = service_name;
  current_namespace_ = flags.Namespace;
  // WaitFor returns false when the context ends during the wait, so an interruption here goes
  // straight to the cleanup.
  if (!ctx.WaitFor(options_.SettleDelay)) return interrupted(cleanup_ctx);

  if (auto created = createIntercept(ctx, service_name, flags); !created) {
    if (shared::WasInterrupted(ctx)) return interrupted(cleanup_ctx);
    return created;
  }
  ui::Success(fmt::format("Intercepting {}. Press Ctrl+C to stop...\n", service_name));

  // Held until the user interrupts (or a deadline on `ctx` passes).
  while (ctx.WaitFor(std::chrono::hours(1))) {
  }
  if (options_.Verbose) ui::Info("Received interrupt signal, cleaning up...");
  // `ctx` has ended at this point and commands under it could not run, hence the separate context.
  cleanup(cleanup_ctx);
  // Ctrl+C is how a held intercept is meant to end: a success once undone.
  if (shared::WasInterrupted(ctx)) return shared::Ok();
  // Reached when the context ended for another reason, such as a deadline. The intercept has been
  // undone, but the caller still gets an error.
  return Fail(Error::Wrapping("intercept ended: " + ctx.err()->message(), *ctx.err()));
}

// Ends a run that was interrupted before the intercept was held. Unlike Ctrl+C during the hold,
// this is reported as an interruption even when the cleanup succeeds.
Status Service::interrupted(const Context& cleanup_ctx) {
  if (touchedTelepresence()) cleanup(cleanup_ctx);
  return Fail(shared::Interrupted());
}

Status Service::validateInputs(const std::string& service_name, InterceptFlags& flags) const {
  // Catches names made only of white space as well, with a plainer message than the general name
  // check.
  if (shared::text::TrimSpace(service_name).empty()) return Fail(Invalid("service name cannot be empty"));
  if (auto valid = ValidateResourceName(service_name, "service name"); !valid) return valid;
  if (flags.Port < 1 || flags.Port > 65535) {
    return Fail(Invalid(fmt::format("invalid port: {} (must be between 1-65535)", flags.Port)));
  }
  // Filled in before the check below, so the default goes through the same validation as a given
  // namespace.
  if (flags.Namespace.empty()) flags.Namespace = "default";
  if (auto valid = ValidateResourceName(flags.Namespace, "namespace"); !valid) return valid;
  if (!flags.RemotePortName.empty() && !IsRemotePort(flags.RemotePortName)) {
    return Fail(Invalid(fmt::format("invalid remote port: {} (expected a port name or number)",
                                    shared::text::go_quote(flags.RemotePortName))));
  }
  if (!flags.EnvFile.empty()) {
    struct stat info {};
    // Only a path that does not exist is refused; stat failing for another reason, such as a
    // directory that may not be searched, passes this check.
    if (::stat(flags.EnvFile.c_str(), &info) != 0 && errno == ENOENT) {
      return Fail(Invalid(fmt::format("environment file not found: {}", StripControl(flags.EnvFile))));
    }
  }
  for (const std::string& header : flags.Header) {
    if (!Contains(header, "=")) {
      return Fail(Invalid(fmt::format("invalid header format: {} (expected key=value)", StripControl(header))));
    }
    // Split at the first '=', so the value may hold more of them: "x-user=a=b" has the key
    // "x-user" and the value "a=b".
    const auto eq = header.find('=');
    if (!IsHeaderKey(std::string_view(header).substr(0, eq))) {
      return Fail(Invalid(
          fmt::format("invalid header: {} (the key must be an HTTP header name)", shared::text::go_quote(header))));
    }
    if (!IsHeaderValue(std::string_view(header).substr(eq + 1))) {
      return Fail(Invalid(fmt::format("invalid header: {} (the value must not hold control characters)",
                                      shared::text::go_quote(header))));
    }
  }
  return shared::Ok();
}

Status Service::checkKubernetesContext(const Context& ctx) const {
  // Shared by the two ways of finding no context: kubectl failing with a known message and kubectl
  // succeeding with empty output.
  const auto no_context = [] {
    ui::Error("No active kubectl context found. Please set a context with: kubectl config use-context <context-name>");
    return Fail(Error::Typed(ErrKubernetesUnavailable{}, "no active kubectl context"));
  };

  std::string context_name;
  // The same precedence as kubectl::WithKubeContext: target, then cluster name, then kubectl's
  // current context. The two must agree, or the messages would name a context other than the one
  // queried below.
  if (options_.Target) {
    context_name = options_.Target->Context;
  } else if (!options_.ClusterName.empty()) {
    auto context = cluster::KubeContext(options_.ClusterName);
    if (!context) return Fail(context.error());
    context_name = std::move(*context);
  } else {
    auto run = executor_->Query(ctx, "kubectl", {"config", "current-context"});
    if (!run.ok()) {
      if (shared::WasInterrupted(ctx)) return Fail(shared::EndOf(ctx));
      const std::string& text = run.status.error().message();
      // Tells a missing kubectl from a failing one by the error text, so that the user is told to
      // install it and not to set a context.
      if (Contains(text, "executable file not found")) {
        ui::Error("kubectl not found. Please install kubectl to use intercept functionality.");
        return Fail(Error::Typed(ErrKubernetesUnavailable{}, "kubectl not available", run.status.error()));
      }
      // The marker may be in the error message or only in what kubectl wrote to stderr, so both
      // are searched.
      for (std::string_view marker : {"current-context is not set", "no current context"}) {
        if (Contains(text, marker) || Contains(run.result.Stderr, marker)) return no_context();
      }
      return Fail(
          Error::Typed(ErrKubernetesUnavailable{}, "failed to get kubectl context: " + text, run.status.error()));
    }
    context_name = std::string(shared::text::TrimSpace(run.result.Stdout));
    if (context_name.empty()) return no_context();
  }

  // For display only; the arguments below are built from the options again.
  const std::string shown = StripControl(context_name);
  if (options_.Verbose) ui::Info(fmt::format("Using kubectl context: {}\n", shown));
  // With neither a target nor a cluster name this stays a plain `cluster-info` and tests the
  // current context.
  auto cluster_info = kubectl::WithKubeContext(options_.Target, options_.ClusterName, {"cluster-info"});
  if (!cluster_info) return Fail(cluster_info.error());
  auto info = executor_->Query(ctx, "kubectl", std::move(*cluster_info), shared::exec::TimeLimit::kCluster);
  if (!info.ok()) {
    if (shared::WasInterrupted(ctx)) return Fail(shared::EndOf(ctx));
    ui::Error(fmt::format("Cannot connect to Kubernetes cluster '{}'. Please check your cluster connection.\n", shown));
    return Fail(Error::Typed(ErrKubernetesUnavailable{}, "cluster connection failed: " + info.status.error().message(),
                             info.status.error()));
  }
  return shared::Ok();
}

std::string Service::getCurrentNamespace(const Context& ctx) const {
  // The pipe needs a shell. The command text is a constant with no input put into it.
  auto run = executor_->Query(ctx, "bash", {"-c", std::string(kNamespacePipeline)});
  // This method has no error result: a failed run, no connection and an unusable name all read as
  // "default".
  if (!run.ok()) return "default";
  const std::string_view name = shared::text::TrimSpace(run.result.Stdout);
  // It is passed back to `telepresence connect --namespace` by the cleanup.
  if (name.empty() || name == "null" || !IsResourceName(name)) return "default";
  return std::string(name);
}

Status Service::ensureCorrectNamespace(const Context& ctx, const std::string& target) {
  // One time limit covers the status query, the quit and the connect together, not each of them.
  auto [step_ctx, cancel] = shared::WithTimeout(ctx, options_.StepTimeout);
  const std::string current = getCurrentNamespace(step_ctx);
  // Recorded before the quit below, after which Telepresence could no longer tell where it was
  // connected.
  original_namespace_ = current;
  if (options_.Verbose) ui::Info(fmt::format("Current namespace: {}, target: {}\n", current, target));

  // Telepresence may be connected to another cluster: a chosen target is
  // always connected afresh.
  if (current == target && !options_.Target) {
    if (options_.Verbose) ui::Info(fmt::format("Telepresence already connected to {}\n", target));
  } else {
    if (options_.Verbose) ui::Info(fmt::format("Switching Telepresence from {} to {}\n", current, target));
    // Set before the first command that changes anything, so an interruption between quit and
    // connect still counts as a switch.
    switched_namespace_ = true;
    (void)executor_->Execute(step_ctx, "telepresence", {"quit"});
    // The result of the quit above is ignored, since Telepresence may not have been running; this
    // connect decides whether the step succeeded.
    auto connected = executor_->Execute(step_ctx, "telepresence", connectArguments(target));
    if (!connected.ok()) {
      // Tests the caller's context and not step_ctx, so running out of the step's time is reported
      // as a failed connect and not as an interruption.
      if (shared::WasInterrupted(ctx)) return Fail(shared::EndOf(ctx));
      return Fail(
          Error::Typed(ErrTelepresence{},
                       fmt::format("failed to connect to namespace {}: {}", target, connected.status.error().message()),
                       connected.status.error()));
    }
  }
  // Waits on the caller's context, so that the pause is not cut short by what is left of the
  // step's time limit.
  if (!ctx.WaitFor(options_.SettleDelay)) return Fail(shared::EndOf(ctx));
  return shared::Ok();
}

// Used for the switch and for the restore in cleanup, so with a target both connect to the same
// cluster. Without one, Telepresence uses the current context.
std::vector<std::string> Service::connectArguments(const std::string& namespace_name) const {
  std::vector<std::string> args{"connect", "--namespace", namespace_name};
  if (options_.Target) args.insert(args.end(), {"--context", options_.Target->Context});
  return args;
}

std::vector<std::string> Service::interceptArguments(const std::string& service_name, const InterceptFlags& flags) {
  // Without a remote port the local number serves for both sides: port 8080 gives "8080:8080", and
  // with the remote name "http" it gives "8080:http".
  const std::string remote = flags.RemotePortName.empty() ? std::to_string(flags.Port) : flags.RemotePortName;
  std::vector<std::string> args{"intercept", service_name, "--port", fmt::format("{}:{}", flags.Port, remote),
                                "--mount=false"};
  if (!flags.EnvFile.empty()) {
    // A relative path that looks like an option stays a path.
    args.insert(args.end(), {"--env-file", flags.EnvFile.front() == '-' ? "./" + flags.EnvFile : flags.EnvFile});
  }
  if (flags.Global) args.emplace_back("--global");
  // Every header gets an option of its own, and the text stays a single argument, so spaces in a
  // value need no quoting.
  for (const std::string& header : flags.Header) args.insert(args.end(), {"--http-header", header});
  if (flags.Replace) args.emplace_back("--replace");
  return args;
}

Status Service::createIntercept(const Context& ctx, const std::string& service_name, const InterceptFlags& flags) {
  // Set before the run because a command that is cut short may already have created the intercept;
  // cleanup then tries to leave it.
  intercept_attempted_ = true;
  auto run = executor_->Execute(ctx, "telepresence", interceptArguments(service_name, flags),
                                shared::exec::TimeLimit::kCluster);
  if (!run.ok()) {
    if (shared::WasInterrupted(ctx)) return Fail(shared::EndOf(ctx));
    return Fail(Error::Typed(ErrTelepresence{}, "failed to create intercept: " + run.status.error().message(),
                             run.status.error()));
  }
  return shared::Ok();
}

void Service::cleanup(const Context& cleanup_ctx) {
  if (cleaned_up_) return;
  // Set before the commands, so a second call returns at once even if some of them fail.
  cleaned_up_ = true;
  ui::Info("Stopping intercept...");
  // The limit is shared by leave, quit and reconnect: a slow first command leaves less time for
  // the others.
  auto [ctx, cancel] = shared::WithTimeout(cleanup_ctx, options_.StepTimeout);

  // Leaving comes before quitting because `telepresence leave` needs the running connection.
  // Failures in this method are only warnings, so the later steps are still tried.
  if (!current_service_.empty() && intercept_attempted_) {
    auto left = executor_->Execute(ctx, "telepresence", {"leave", current_service_});
    if (!left.ok()) {
      ui::Warning(fmt::format("Failed to leave intercept: {}\n", StripControl(left.status.error().message())));
    } else if (options_.Verbose) {
      ui::Success(fmt::format("Left intercept for service: {}\n", current_service_));
    }
  }
  // Runs even when no intercept was attempted, and ends the present connection before the
  // reconnect below.
  auto quit = executor_->Execute(ctx, "telepresence", {"quit"});
  if (!quit.ok()) {
    ui::Warning(fmt::format("Failed to quit telepresence: {}\n", StripControl(quit.status.error().message())));
  } else if (options_.Verbose) {
    ui::Success("Telepresence daemon stopped");
  }
  // Reconnects only when the namespace was changed: with original "default" and target "shop" it
  // returns to "default", while with equal names Telepresence stays stopped.
  if (!original_namespace_.empty() && original_namespace_ != current_namespace_) {
    auto restored = executor_->Execute(ctx, "telepresence", connectArguments(original_namespace_));
    if (!restored.ok()) {
      ui::Warning(
          fmt::format("Failed to restore original namespace: {}\n", StripControl(restored.status.error().message())));
    } else if (options_.Verbose) {
      ui::Success(fmt::format("Restored namespace: {}\n", original_namespace_));
    }
  }
  ui::Success("Intercept stopped");
}

}  // namespace nimbrel::dev::intercept
