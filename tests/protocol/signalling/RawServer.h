// A server whose every byte the test controls.
#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>
#include <memory>

namespace vantora::testloop {

// Accepts connections and sends only what the test passes to it.
class RawServer {
 public:
  enum class Kind { plain, encrypted };

  explicit RawServer(Kind kind = Kind::plain) : kind_(kind), server_(make(kind)) {
    EXPECT_TRUE(server_->listen(QHostAddress::LocalHost));
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
      socket_ = server_->nextPendingConnection();
      QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] { request_ += socket_->readAll(); });
      QObject::connect(socket_, &QTcpSocket::disconnected, socket_, [this] { closed_ = true; });
    });
  }
  QUrl url() const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(kind_ == Kind::plain ? QStringLiteral("ws") : QStringLiteral("wss"))
                    .arg(server_->serverPort()));
  }
  bool asked() const { return request_.contains("\r\n\r\n"); }
  bool closed() const { return closed_; }
  QTcpSocket* socket() { return socket_; }
  const QByteArray& request() const { return request_; }
  // Bytes that this side has not sent yet.
  qint64 unsent() const {
    const auto* encrypted = qobject_cast<const QSslSocket*>(socket_);
    return socket_->bytesToWrite() + (encrypted ? encrypted->encryptedBytesToWrite() : 0);
  }

  // Accepts the requested upgrade.
  void agree() {
    const QByteArray head = "Sec-WebSocket-Key: ";
    const qsizetype at = request_.indexOf(head) + head.size();
    const QByteArray key = request_.mid(at, request_.indexOf("\r\n", at) - at);
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    socket_->write(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        accept + "\r\n\r\n");
  }
  // From now on nothing is read from the network, and the kernel buffers little.
  void stopReading() {
    QObject::disconnect(socket_, &QTcpSocket::readyRead, socket_, nullptr);
    socket_->setReadBufferSize(1);
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  }

  // The certificate of an encrypted server; made for these tests, for 127.0.0.1, until the year 2999.
  static QSslCertificate certificate() { return QSslCertificate(kCertificate); }

 private:
  static std::unique_ptr<QTcpServer> make(Kind kind) {
    if (kind == Kind::plain) return std::make_unique<QTcpServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate());
    configuration.setPrivateKey(QSslKey(kKey, QSsl::Ec));
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    return server;
  }

  static constexpr const char* kCertificate =
      "-----BEGIN CERTIFICATE-----\n"
      "MIIBPDCB46ADAgECAgEBMAoGCCqGSM49BAMCMBQxEjAQBgNVBAMMCTEyNy4wLjAu\n"
      "MTAgFw0wMDAxMDEwMDAwMDBaGA8yOTk5MTIzMTAwMDAwMFowFDESMBAGA1UEAwwJ\n"
      "MTI3LjAuMC4xMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE5gjgY7Mjk9Iepefm\n"
      "vusgRoqjcX5Tc6ux9nx8gccA+A6duBjnq0mIIGC8btnMQwf/IOGxUObDCSnlH4B4\n"
      "UC3wIaMkMCIwDwYDVR0RBAgwBocEfwAAATAPBgNVHRMBAf8EBTADAQH/MAoGCCqG\n"
      "SM49BAMCA0gAMEUCIQD1pO4ALIO1nQ0RPE5xxrDKBYQdcbmiZidjhDHujwejcQIg\n"
      "TGDmDls+khpoM8jyoth/5gQRGATvJyGw+CJC1YHwMLo=\n"
      "-----END CERTIFICATE-----\n";
  static constexpr const char* kKey =
      "-----BEGIN PRIVATE KEY-----\n"
      "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQggxaaXYdtPz4nsaiJ\n"
      "b5oj0JOap8PC49euJ2Tepvq7TzOhRANCAATmCOBjsyOT0h6l5+a+6yBGiqNxflNz\n"
      "q7H2fHyBxwD4Dp24GOerSYggYLxu2cxDB/8g4bFQ5sMJKeUfgHhQLfAh\n"
      "-----END PRIVATE KEY-----\n";

  const Kind kind_;
  std::unique_ptr<QTcpServer> server_;
  QTcpSocket* socket_ = nullptr;
  QByteArray request_;
  bool closed_ = false;
};

}  // namespace vantora::testloop
