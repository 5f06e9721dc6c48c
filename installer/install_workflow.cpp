#include "installer/install_workflow.h"

#include <span>

#include "installer/sftp_upload.h"
#include "installer/ssh_script.h"
#include "records/errors/typed_errors.h"

namespace zorvan::installer {

namespace {

using Step = std::string_view;

// Runs a script and judges its exit status; the standard output on success.
base::Result<std::string, ErrorChain> run_checked(SshSession& s, const std::string& script, std::string_view label) {
    auto out = ssh_run_script(s, script);
    if (!out) return base::Err{std::move(out).error()};
    return check_script_exit(*out, label);
}

// The identity step's output carries the access token: a failed step must not show it as its
// detail line.
ScriptOutput without_token_lines(ScriptOutput out) {
    std::string kept;
    std::size_t start = 0;
    while (start < out.stdout_text.size()) {
        std::size_t end = out.stdout_text.find('\n', start);
        std::size_t stop = end == std::string::npos ? out.stdout_text.size() : end + 1;
        std::string_view line(out.stdout_text.data() + start, stop - start);
        if (line.find("PAIRING_TOKEN") == std::string_view::npos) kept.append(line);
        start = stop;
    }
    out.stdout_text = std::move(kept);
    return out;
}

}  // namespace

base::Result<InstallReport, ErrorChain> run_install(InstallPlan plan, const InstallProgress& progress,
                                                    const InstallOptions& options) {
    auto announce = [&](Step step) {
        if (progress) progress(step);
    };
    InstallReport report;

    announce("connecting");
    auto connected = ssh_connect(SshTarget{plan.host, plan.ssh_port, plan.user, plan.auth, plan.expected_fingerprint},
                                 options.ssh, options.cancel);
    if (!connected) return base::Err{std::move(connected).error()};
    SshSession session = std::move(connected).value();
    report.host_fingerprint = session.host_fingerprint();

    announce("preflight");
    auto probe = run_checked(session, preflight_script(), "проверка сервера");
    if (!probe) return base::Err{std::move(probe).error()};
    report.preflight = parse_preflight_report(*probe);
    if (auto problems = preflight_problems(report.preflight); !problems.empty()) {
        return base::Err{ErrorChain(records::PreflightRefused{std::move(problems)})};
    }
    if (auto newer = check_no_downgrade(report.preflight.installed_version, plan.daemon.version); !newer) {
        return base::Err{ErrorChain(std::move(newer).error())};
    }
    report.was_installed = report.preflight.installed;

    announce("maintenance_key");
    if (auto r = run_checked(session, maintenance_key_script(plan.maintenance_public_line), "установка ключа обслуживания");
        !r)
        return base::Err{std::move(r).error()};

    announce("provision");
    if (auto r = run_checked(session, provision_script(), "создание пользователя"); !r) return base::Err{std::move(r).error()};

    announce("deliver_binary");
    const std::string staged = upload_path(upload_temp_name());
    if (auto up = sftp_upload(session, staged, std::span<const std::uint8_t>(plan.daemon.bytes)); !up) {
        return base::Err{std::move(up).error().context("не удалось передать программу на сервер")};
    }
    if (auto r = run_checked(session, deliver_script(staged, sha256_hex(plan.daemon.bytes)), "установка программы"); !r)
        return base::Err{std::move(r).error()};

    announce("identity");
    auto identity_run = ssh_run_script(session, identity_script(plan.rotate_token));
    if (!identity_run) return base::Err{std::move(identity_run).error()};
    if (identity_run->exit_status != 0) {
        auto failed = check_script_exit(without_token_lines(*identity_run), "генерация сертификата");
        return base::Err{std::move(failed).error()};
    }
    auto identity = parse_identity_report(identity_run->stdout_text);
    if (!identity) return base::Err{std::move(identity).error()};

    announce("systemd");
    const std::string listen = "0.0.0.0:" + std::to_string(plan.daemon_port);
    if (auto r = run_checked(session, systemd_script(systemd_unit_text(listen)), "настройка автозапуска"); !r)
        return base::Err{std::move(r).error()};

    announce("firewall");
    auto firewall = ssh_run_script(session, firewall_script(plan.daemon_port));
    if (!firewall) return base::Err{std::move(firewall).error()};
    auto fw = parse_report(firewall->stdout_text);
    report.firewall = fw.count("FIREWALL") ? fw["FIREWALL"] : "unknown";

    announce("healthcheck");
    auto health = ssh_run_script(session, healthcheck_script(plan.daemon_port));
    if (!health) return base::Err{std::move(health).error()};
    auto h = parse_report(health->stdout_text);
    if (!h.count("HEALTH") || h["HEALTH"] != "ok") {
        return base::Err{ErrorChain("демон установлен, но не отвечает на проверку. Журнал сервера:\n" + health->stdout_text)};
    }

    announce("done");
    report.spki_sha256 = identity->spki_sha256;
    report.daemon_version = identity->version;
    report.pairing_token = identity->pairing_token;
    return report;
}

}  // namespace zorvan::installer
