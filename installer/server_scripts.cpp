#include "installer/server_scripts.h"

#include <charconv>

#include <fmt/format.h>

namespace zorvan::installer {

namespace {

// The maker's web site, named in the unit's documentation line.
constexpr const char* documentation_url = "https://vokla.ru/zorvan";

std::string key_line_word(std::string_view line) { return shell_quote(trim(line)); }

}  // namespace

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

std::string upload_path(std::string_view name) { return "/tmp/zivuzav-upload-" + std::string(name); }

std::string preflight_script() {
    return "echo \"ARCH=$(uname -m)\"\n"
           "if [ -r /etc/os-release ]; then\n"
           "  . /etc/os-release\n"
           "  echo \"OS=$ID ${VERSION_ID:-}\"\n"
           "else\n"
           "  echo \"OS=unknown\"\n"
           "fi\n"
           "if command -v systemctl >/dev/null 2>&1; then echo \"SYSTEMD=yes\"; else echo \"SYSTEMD=no\"; fi\n"
           "if command -v sha256sum >/dev/null 2>&1; then echo \"SHA256SUM=yes\"; else echo \"SHA256SUM=no\"; fi\n"
           "echo \"FREE_MB=$(df -Pm /var 2>/dev/null | awk 'NR==2 {print $4}')\"\n"
           "if [ -x /usr/local/bin/zivuzav ]; then\n"
           "  echo \"INSTALLED=yes\"\n"
           "  echo \"INSTALLED_VERSION=$(/usr/local/bin/zivuzav --version 2>/dev/null || echo unknown)\"\n"
           "else\n"
           "  echo \"INSTALLED=no\"\n"
           "fi\n";
}

std::string maintenance_key_script(std::string_view public_line) {
    const std::string k = key_line_word(public_line);
    // A file whose last line has no line end gets one first, so the key starts a line of its own.
    return "set -e\n"
           "mkdir -p /root/.ssh && chmod 700 /root/.ssh\n"
           "touch /root/.ssh/authorized_keys && chmod 600 /root/.ssh/authorized_keys\n"
           "if ! grep -qxF " + k + " /root/.ssh/authorized_keys; then\n"
           "  if [ -s /root/.ssh/authorized_keys ] && [ -n \"$(tail -c 1 /root/.ssh/authorized_keys)\" ]; then\n"
           "    echo >> /root/.ssh/authorized_keys\n"
           "  fi\n"
           "  echo " + k + " >> /root/.ssh/authorized_keys\n"
           "fi\n"
           "echo \"MAINTENANCE_KEY=installed\"\n";
}

std::string provision_script() {
    return "set -e\n"
           "id -u vokla-zorvan >/dev/null 2>&1 || useradd --system --home-dir /var/lib/vokla-zorvan "
           "--shell /usr/sbin/nologin vokla-zorvan\n"
           "mkdir -p /var/lib/vokla-zorvan/identity /var/lib/vokla-zorvan/logs\n"
           "chown -R vokla-zorvan:vokla-zorvan /var/lib/vokla-zorvan\n"
           "chmod 700 /var/lib/vokla-zorvan\n"
           "echo \"PROVISION=ok\"\n";
}

std::string deliver_script(std::string_view staged_path, std::string_view sha256) {
    const std::string p = shell_quote(staged_path);
    return "set -e\n"
           "if ! echo \"" + std::string(sha256) + "  " + std::string(staged_path) +
           "\" | sha256sum -c - >/dev/null 2>&1; then\n"
           "  rm -f " + p + "\n"
           "  echo \"staged file does not match its checksum: the transfer was cut short\" >&2\n"
           "  exit 1\n"
           "fi\n"
           "if ! install -m 0755 -o root -g root " + p + " /usr/local/bin/zivuzav; then\n"
           "  rm -f " + p + "\n"
           "  exit 1\n"
           "fi\n"
           "rm -f " + p + "\n"
           "if [ ! -x /usr/local/bin/zivuzav ]; then\n"
           "  echo \"/usr/local/bin/zivuzav is missing after install\" >&2\n"
           "  exit 1\n"
           "fi\n"
           "echo \"DELIVERED=$(/usr/local/bin/zivuzav --version 2>/dev/null || echo unknown)\"\n";
}

std::string identity_script(bool rotate_token) {
    return std::string("set -e\n"
                       "su -s /bin/sh vokla-zorvan -c \"ZIVUZAV_DATA_DIR=/var/lib/vokla-zorvan /usr/local/bin/zivuzav ") +
           (rotate_token ? "--rotate-token" : "--init") + "\"\n";
}

std::string systemd_unit_text(std::string_view listen) {
    return std::string("[Unit]\n"
                       "Description=VOKLA Zorvan trading daemon\n"
                       "Documentation=") +
           documentation_url +
           "\n"
           "After=network-online.target\n"
           "Wants=network-online.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "User=vokla-zorvan\n"
           "Group=vokla-zorvan\n"
           "Environment=ZIVUZAV_DATA_DIR=/var/lib/vokla-zorvan\n"
           "Environment=ZIVUZAV_BIND=" + std::string(listen) + "\n"
           "ExecStart=/usr/local/bin/zivuzav\n"
           "Restart=always\n"
           "RestartSec=3\n"
           "# Входящие соединения, базы и потоки к бирже — всё это открытые файлы;\n"
           "# мягкий предел systemd по умолчанию (1024) исчерпывается простым\n"
           "# наплывом пустых соединений.\n"
           "LimitNOFILE=65536\n"
           "# Hardening: the daemon needs its own state dir and outbound network,\n"
           "# nothing else.\n"
           "NoNewPrivileges=true\n"
           "PrivateTmp=true\n"
           "ProtectSystem=strict\n"
           "ProtectHome=true\n"
           "ReadWritePaths=/var/lib/vokla-zorvan\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string systemd_script(std::string_view unit_text) {
    return "set -e\n"
           "cat > /etc/systemd/system/zivuzav.service <<'ZIVUZAV_UNIT_EOF'\n" +
           std::string(unit_text) +
           "ZIVUZAV_UNIT_EOF\n"
           "timedatectl set-ntp true >/dev/null 2>&1 || true\n"
           "systemctl daemon-reload\n"
           "systemctl enable zivuzav >/dev/null 2>&1 || true\n"
           "systemctl restart zivuzav\n"
           "echo \"SYSTEMD_ACTIVE=$(systemctl is-active zivuzav 2>/dev/null || echo unknown)\"\n";
}

std::string firewall_script(std::uint16_t daemon_port) {
    // ufw's first line is "Status: active" or "Status: inactive": match the whole line, so
    // that a switched-off ufw is not taken for an active one.
    return fmt::format(
        "if command -v ufw >/dev/null 2>&1 && ufw status 2>/dev/null | head -1 | grep -qix 'status: active'; then\n"
        "  if ufw allow {0}/tcp >/dev/null 2>&1; then echo \"FIREWALL=ufw-opened\"; else echo \"FIREWALL=ufw-failed\"; fi\n"
        "elif command -v firewall-cmd >/dev/null 2>&1 && firewall-cmd --state >/dev/null 2>&1; then\n"
        "  if firewall-cmd --permanent --add-port={0}/tcp >/dev/null 2>&1 && firewall-cmd --reload >/dev/null 2>&1; then\n"
        "    echo \"FIREWALL=firewalld-opened\"\n"
        "  else\n"
        "    echo \"FIREWALL=firewalld-failed\"\n"
        "  fi\n"
        "else\n"
        "  echo \"FIREWALL=none\"\n"
        "fi\n",
        daemon_port);
}

std::string healthcheck_script(std::uint16_t daemon_port) {
    return fmt::format(
        "i=0\n"
        "while [ \"$i\" -lt 30 ]; do\n"
        "  body=$(curl -sk --max-time 2 https://127.0.0.1:{}/healthz 2>/dev/null || true)\n"
        "  if [ \"$body\" = \"ok\" ]; then\n"
        "    echo \"HEALTH=ok\"\n"
        "    exit 0\n"
        "  fi\n"
        "  i=$((i + 1))\n"
        "  sleep 2\n"
        "done\n"
        "echo \"HEALTH=failed\"\n"
        "echo \"JOURNAL<<\"\n"
        "journalctl -u zivuzav -n 20 --no-pager 2>/dev/null | tail -20\n",
        daemon_port);
}

std::string uninstall_script(bool purge, const std::optional<std::string>& key_line) {
    std::string s =
        "systemctl disable --now zivuzav >/dev/null 2>&1 || true\n"
        "rm -f /etc/systemd/system/zivuzav.service\n"
        "systemctl daemon-reload >/dev/null 2>&1 || true\n"
        "rm -f /usr/local/bin/zivuzav\n";
    if (purge) s += "rm -rf /var/lib/vokla-zorvan\necho \"PURGED=yes\"\n";
    else s += "echo \"PURGED=no\" # state kept in /var/lib/vokla-zorvan\n";
    if (key_line) {
        // grep exits 1 when it keeps no line (the file held only the key): that result is
        // right. Any other failure (2: unreadable, disk full) must not replace the file.
        s += "if [ -f /root/.ssh/authorized_keys ]; then\n"
             "  grep -vxF " + key_line_word(*key_line) +
             " /root/.ssh/authorized_keys > /root/.ssh/authorized_keys.tmp\n"
             "  rc=$?\n"
             "  if [ \"$rc\" -le 1 ]; then\n"
             "    mv /root/.ssh/authorized_keys.tmp /root/.ssh/authorized_keys\n"
             "    chmod 600 /root/.ssh/authorized_keys\n"
             "    echo \"KEY_REVOKED=yes\"\n"
             "  else\n"
             "    rm -f /root/.ssh/authorized_keys.tmp\n"
             "    echo \"KEY_REVOKED=no\"\n"
             "  fi\n"
             "else\n"
             "  echo \"KEY_REVOKED=yes\"\n"
             "fi\n";
    } else {
        s += "echo \"KEY_REVOKED=no\"\n";
    }
    s += "echo \"UNINSTALLED=ok\"\n";
    return s;
}

PreflightReport parse_preflight_report(std::string_view output) {
    ReportMap m = parse_report(output);
    auto get = [&](const char* k) -> const std::string* {
        auto it = m.find(k);
        return it == m.end() ? nullptr : &it->second;
    };
    PreflightReport r;
    if (auto* v = get("ARCH")) r.arch = *v;
    if (auto* v = get("OS")) r.os = *v;
    r.systemd = get("SYSTEMD") && *get("SYSTEMD") == "yes";
    r.sha256sum = get("SHA256SUM") && *get("SHA256SUM") == "yes";
    if (auto* v = get("FREE_MB")) {
        std::string_view t = *v;
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (!t.empty() && ec == std::errc() && end == t.data() + t.size()) r.free_mb = n;
    }
    r.installed = get("INSTALLED") && *get("INSTALLED") == "yes";
    if (auto* v = get("INSTALLED_VERSION"); v && !v->empty() && *v != "unknown") r.installed_version = *v;
    return r;
}

std::vector<records::Refusal> preflight_problems(const PreflightReport& r) {
    using records::ErrorCode;
    using records::Refusal;
    std::vector<Refusal> out;
    if (r.arch != "x86_64") {
        std::string arch = r.arch.empty() ? "неизвестен" : r.arch;
        out.push_back(Refusal(ErrorCode::PreflightArch, fmt::format("процессор {} не поддерживается — нужен x86_64", arch))
                          .with_param("arch", arch));
    }
    if (!r.systemd)
        out.emplace_back(ErrorCode::PreflightNoSystemd, "на сервере нет systemd — нужен Ubuntu 22.04+/Debian 12");
    if (!r.sha256sum) out.emplace_back(ErrorCode::PreflightNoSha256sum, "не найден sha256sum (coreutils)");
    if (r.free_mb > 0 && r.free_mb < 500) {
        out.push_back(Refusal(ErrorCode::PreflightLowDisk, fmt::format("мало места на диске: {} МБ (нужно ≥500 МБ)", r.free_mb))
                          .with_param("mb", nlohmann::json(r.free_mb)));
    }
    return out;
}

base::Result<IdentityReport, ErrorChain> parse_identity_report(std::string_view output) {
    ReportMap m = parse_report(output);
    IdentityReport r;
    auto spki = m.find("ZIVUZAV_SPKI_SHA256");
    bool valid = spki != m.end() && spki->second.size() == 64 &&
                 spki->second.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!valid) return base::Err{ErrorChain("daemon did not report a valid SPKI fingerprint")};
    r.spki_sha256 = spki->second;
    if (auto v = m.find("ZIVUZAV_VERSION"); v != m.end()) r.version = v->second;
    if (auto t = m.find("ZIVUZAV_PAIRING_TOKEN"); t != m.end() && t->second.size() == 64) r.pairing_token = t->second;
    return r;
}

ReportMap parse_report(std::string_view output) {
    ReportMap m;
    parse_key_values(output, m);
    return m;
}

}  // namespace zorvan::installer
