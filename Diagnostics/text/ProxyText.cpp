#include "Diagnostics/text/ProxyText.h"

#include <QMap>

#include "Diagnostics/text/Text.h"

namespace vantora::Diagnostics {
using namespace Qt::Literals::StringLiterals;

namespace {

struct Kind {
  QLatin1StringView scheme;  // in keys of the desktops and of the environment
  QLatin1StringView label;
};
constexpr Kind kKinds[] = {{"http"_L1, "HTTPProxy"_L1}, {"https"_L1, "HTTPSProxy"_L1}, {"socks"_L1, "SOCKSProxy"_L1}};

QString withoutQuotes(const QString& value) {
  const bool wrapped = value.size() >= 2 && value.startsWith(u'\'') && value.endsWith(u'\'');
  return wrapped ? value.mid(1, value.size() - 2) : value;
}

// "http://user:secret@host:3128/" to "host:3128"; "http://host 3128", as KDE writes it, likewise.
QString hostOf(const QString& url) {
  QString host = url.trimmed();
  const qsizetype scheme = host.indexOf("://"_L1);
  if (scheme >= 0) host = host.mid(scheme + 3);
  host = host.section(u'/', 0, 0);
  host = host.mid(host.lastIndexOf(u'@') + 1);
  return host.simplified().replace(u' ', u':');
}

QString entry(QLatin1StringView label, const QString& host) { return label + " : "_L1 + host; }

}  // namespace

ProxyState parseGsettingsProxy(const QString& text) {
  QMap<QString, QString> values;
  for (const QString& line : trimmedLines(text)) {
    const QString key = line.section(u' ', 0, 1);
    values.insert(key, withoutQuotes(line.section(u' ', 2).trimmed()));
  }
  const QString mode = values.value(u"org.gnome.system.proxy mode"_s);
  ProxyState state;
  state.enabled = mode == "auto"_L1;
  if (mode != "manual"_L1) return state;
  for (const Kind& kind : kKinds) {
    const QString schema = "org.gnome.system.proxy."_L1 + kind.scheme;
    const QString host = hostOf(values.value(schema + " host"_L1));
    if (host.isEmpty()) continue;
    state.enabled = true;
    const qint64 port = toInteger(values.value(schema + " port"_L1)).value_or(0);
    state.hosts.append(entry(kind.label, port > 0 ? host + u':' + QString::number(port) : host));
  }
  return state;
}

ProxyState parseKioslaverc(const QString& text) {
  QMap<QString, QString> values;
  bool inside = false;
  for (const QString& line : trimmedLines(text)) {
    if (line.startsWith(u'[')) inside = line == "[Proxy Settings]"_L1;
    const qsizetype equals = line.indexOf(u'=');
    if (inside && equals > 0)
      values.insert(line.left(equals).section(u'[', 0, 0).trimmed(), line.mid(equals + 1).trimmed());
  }
  // 0 none, 1 by hand, 2 a script, 3 found automatically, 4 from the environment, which is read anyway.
  const qint64 type = toInteger(values.value(u"ProxyType"_s)).value_or(0);
  ProxyState state;
  state.enabled = type == 2 || type == 3;
  if (type != 1) return state;
  for (const Kind& kind : kKinds) {
    const QString host = hostOf(values.value(kind.scheme + "Proxy"_L1));
    if (host.isEmpty()) continue;
    state.enabled = true;
    state.hosts.append(entry(kind.label, host));
  }
  return state;
}

ProxyState proxyOfEnvironment(const Variables& environment) {
  const auto value = [&](const QString& name) {
    const QString host = hostOf(environment.value(name));
    return host.isEmpty() ? hostOf(environment.value(name.toUpper())) : host;
  };
  ProxyState state;
  const QString all = value(u"all_proxy"_s);
  const QString http = value(u"http_proxy"_s);
  const QString https = value(u"https_proxy"_s);
  if (!http.isEmpty()) state.hosts.append(entry(kKinds[0].label, http));
  if (!https.isEmpty()) state.hosts.append(entry(kKinds[1].label, https));
  if (!all.isEmpty()) state.hosts.append(entry(kKinds[2].label, all));
  state.enabled = !state.hosts.isEmpty();
  return state;
}

QJsonObject toJson(const ProxyState& state) {
  return {{u"enabled"_s, state.enabled}, {u"summary"_s, state.hosts.join(", "_L1)}};
}

ProxyState combined(const ProxyState& first, const ProxyState& second) {
  ProxyState result{first.enabled || second.enabled, first.hosts + second.hosts};
  result.hosts.removeDuplicates();
  return result;
}

QString portalStatus(const QString& response) {
  if (response.isEmpty()) return u"unknown"_s;
  return response.toLower().contains("success"_L1) ? u"open"_s : u"captive"_s;
}

}  // namespace vantora::Diagnostics
