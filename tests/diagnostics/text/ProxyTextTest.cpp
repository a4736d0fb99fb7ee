#include "Diagnostics/text/ProxyText.h"
#include "Diagnostics/text/VpnText.h"
#include "tests/diagnostics/Printing.h"

namespace vantora::Diagnostics {
namespace {
using namespace Qt::Literals::StringLiterals;

TEST(ProxyTextTest, readsTheDesktopsSettings) {
  const QString settings =
      u"org.gnome.system.proxy autoconfig-url ''\norg.gnome.system.proxy ignore-hosts ['localhost', '127.0.0.0/8']\n"
      "org.gnome.system.proxy mode 'manual'\norg.gnome.system.proxy.http host 'proxy.example'\n"
      "org.gnome.system.proxy.http port 8080\norg.gnome.system.proxy.https host ''\norg.gnome.system.proxy.https port "
      "0\n"
      "org.gnome.system.proxy.socks host 'socks.example'\norg.gnome.system.proxy.socks port 0\n"_s;
  const ProxyState state = parseGsettingsProxy(settings);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.hosts, QStringList({u"HTTPProxy : proxy.example:8080"_s, u"SOCKSProxy : socks.example"_s}));

  const ProxyState off = parseGsettingsProxy(QString(settings).replace(u"'manual'"_s, u"'none'"_s));
  EXPECT_FALSE(off.enabled);
  EXPECT_TRUE(off.hosts.isEmpty());
  EXPECT_TRUE(parseGsettingsProxy(u"org.gnome.system.proxy mode 'auto'"_s).enabled);
  EXPECT_FALSE(parseGsettingsProxy(u"org.gnome.system.proxy mode 'manual'"_s).enabled);
}

TEST(ProxyTextTest, readsKioslaverc) {
  const QString settings =
      u"PersistentProxyConnection=false\n[$Version]\nupdate_info=x\n\n[Proxy Settings]\nNoProxyFor=localhost\n"
      "ProxyType=1\nhttpProxy=http://proxy.example 3128\nhttpsProxy=\nsocksProxy[$e]=socks://10.0.0.6 1080\n[Other]\nProxyType=0\n"_s;
  const ProxyState state = parseKioslaverc(settings);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.hosts, QStringList({u"HTTPProxy : proxy.example:3128"_s, u"SOCKSProxy : 10.0.0.6:1080"_s}));
  EXPECT_FALSE(parseKioslaverc(QString(settings).replace(u"ProxyType=1"_s, u"ProxyType=0"_s)).enabled);
  EXPECT_TRUE(parseKioslaverc(u"[Proxy Settings]\nProxyType=2"_s).enabled);
  EXPECT_FALSE(parseKioslaverc(u"ProxyType=2"_s).enabled);
}

TEST(ProxyTextTest, readsTheEnvironmentAndNeverShowsAPassword) {
  Variables environment;
  EXPECT_FALSE(proxyOfEnvironment(environment).enabled);
  environment.insert(u"http_proxy"_s, u"http://user:secret@proxy.example:3128/"_s);
  environment.insert(u"HTTPS_PROXY"_s, u"proxy.example:3129"_s);
  environment.insert(u"all_proxy"_s, u"socks5://10.0.0.6"_s);
  const ProxyState state = proxyOfEnvironment(environment);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(state.hosts, QStringList({u"HTTPProxy : proxy.example:3128"_s, u"HTTPSProxy : proxy.example:3129"_s,
                                      u"SOCKSProxy : 10.0.0.6"_s}));
}

TEST(ProxyTextTest, sourcesThatAgreeAreNamedOnce) {
  const ProxyState both = combined({false, {u"HTTPProxy : a"_s}}, {true, {u"HTTPProxy : a"_s, u"HTTPSProxy : b"_s}});
  EXPECT_TRUE(both.enabled);
  EXPECT_EQ(both.hosts, QStringList({u"HTTPProxy : a"_s, u"HTTPSProxy : b"_s}));
}

TEST(PortalTextTest, noAnswerIsUnknownAndNotCaptive) {
  EXPECT_EQ(portalStatus(QString()), u"unknown"_s);
  EXPECT_EQ(portalStatus(u"<TITLE>Success</TITLE>"_s), u"open"_s);
  EXPECT_EQ(portalStatus(u"success"_s), u"open"_s);
  EXPECT_EQ(portalStatus(u"<html>Please log in</html>"_s), u"captive"_s);
}

TEST(VpnTextTest, namesConnectionsOfTheManagerAndTunnelsItDoesNotKnow) {
  const QString connections =
      uR"(Wired connection 1:802-3-ethernet:eth0
Office\: main:vpn:eth0
Home lab:wireguard:wg0
lo:loopback:lo
tun0:tun:tun0)"_s;
  const std::vector<Link> links = {
      {u"wg0"_s, true, true, false}, {u"tun0"_s, true, false, true}, {u"wg1"_s, true, true, false}};
  EXPECT_EQ(vpnNames(connections, links), QStringList({u"Office: main"_s, u"Home lab"_s, u"wg1"_s}));
}

TEST(VpnTextTest, withoutAManagerTheTunnelsThatAreUpCount) {
  const std::vector<Link> links = {
      {u"eth0"_s, true, false, false}, {u"tailscale0"_s, true, false, true}, {u"wg0"_s, false, true, false}};
  EXPECT_EQ(vpnNames(QString(), links), QStringList(u"tailscale0"_s));
  EXPECT_TRUE(vpnNames(QString(), {}).isEmpty());
}

}  // namespace
}  // namespace vantora::Diagnostics
