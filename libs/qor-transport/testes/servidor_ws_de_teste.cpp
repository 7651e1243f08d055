#include "qor-transport/testes/servidor_ws_de_teste.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace qor::transport::teste {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using net::ip::tcp;

namespace {

constexpr auto kComTupla = net::as_tuple(net::use_awaitable);

void exigir(bool ok, const char* o_que) {
  if (!ok) throw std::runtime_error(std::string("certificado de teste: ") + o_que);
}

template <class Proximo>
class Conexao final : public ConexaoDeTeste {
 public:
  template <class... A>
  explicit Conexao(A&&... a) : ws_(std::forward<A>(a)...) {}
  websocket::stream<Proximo>& ws() { return ws_; }
  void anotar_nome(std::string n) { nome_ = std::move(n); }

  net::awaitable<std::optional<std::string>> ler_texto() override {
    for (;;) {
      beast::flat_buffer b;
      auto [ec, n] = co_await ws_.async_read(b, kComTupla);
      (void)n;
      if (ec) co_return std::nullopt;
      if (ws_.got_text()) co_return beast::buffers_to_string(b.data());
    }
  }
  net::awaitable<void> enviar_texto(std::string_view texto) override {
    ws_.text(true);
    co_await ws_.async_write(net::buffer(texto), kComTupla);
  }
  net::awaitable<void> enviar_binario(std::string_view dados) override {
    ws_.binary(true);
    co_await ws_.async_write(net::buffer(dados), kComTupla);
  }
  net::awaitable<void> enviar_ping(std::string_view dados) override {
    co_await ws_.async_ping(websocket::ping_data(dados.data(), dados.data() + dados.size()), kComTupla);
  }
  net::awaitable<void> fechar(std::uint16_t codigo) override {
    co_await ws_.async_close(websocket::close_reason(codigo), kComTupla);
  }
  void derrubar() override {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }
  std::string nome_do_servidor() const override { return nome_; }

 private:
  websocket::stream<Proximo> ws_;
  std::string nome_;
};

}  // namespace

struct ServidorWsDeTeste::Impl {
  Impl(const net::any_io_executor& ex, const std::string& endereco, Roteiro r)
      : aceitador(ex, tcp::endpoint(net::ip::make_address(endereco), 0)), roteiro(std::move(r)) {}
  tcp::acceptor aceitador;
  Roteiro roteiro;
  std::optional<net::ssl::context> tls;
  bool ipv6 = false;
  // Dropped when the server goes, so every client sees its connection end.
  std::vector<std::weak_ptr<ConexaoDeTeste>> conexoes;
};

namespace {

net::awaitable<void> atender(std::shared_ptr<ServidorWsDeTeste::Impl> impl, tcp::socket socket) {
  if (!impl->tls) {
    auto c = std::make_shared<Conexao<beast::tcp_stream>>(std::move(socket));
    impl->conexoes.push_back(c);
    auto [ec] = co_await c->ws().async_accept(kComTupla);
    if (!ec) co_await impl->roteiro(*c);
    co_return;
  }
  auto c = std::make_shared<Conexao<beast::ssl_stream<beast::tcp_stream>>>(std::move(socket), *impl->tls);
  impl->conexoes.push_back(c);
  {
    auto [ec] = co_await c->ws().next_layer().async_handshake(net::ssl::stream_base::server, kComTupla);
    if (ec) co_return;
  }
  if (const char* nome = SSL_get_servername(c->ws().next_layer().native_handle(), TLSEXT_NAMETYPE_host_name))
    c->anotar_nome(nome);
  auto [ec] = co_await c->ws().async_accept(kComTupla);
  if (!ec) co_await impl->roteiro(*c);
}

net::awaitable<void> aceitar(std::shared_ptr<ServidorWsDeTeste::Impl> impl) {
  for (;;) {
    auto [ec, socket] = co_await impl->aceitador.async_accept(kComTupla);
    if (ec) co_return;
    net::co_spawn(impl->aceitador.get_executor(), atender(impl, std::move(socket)), net::detached);
  }
}

}  // namespace

CertificadoDeTeste gerar_certificado(const std::filesystem::path& pasta) {
  EVP_PKEY* chave = EVP_EC_gen("P-256");
  exigir(chave, "chave");
  X509* x = X509_new();
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, chave);
  X509_NAME* nome = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(x, nome);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  X509_EXTENSION* san =
      X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:0:0:0:0:0:0:0:1");
  exigir(san, "SAN");
  X509_add_ext(x, san, -1);
  X509_EXTENSION_free(san);
  exigir(X509_sign(x, chave, EVP_sha256()) > 0, "assinatura");

  CertificadoDeTeste c{pasta / "servidor.pem", pasta / "servidor.key"};
  BIO* b = BIO_new_file(c.certificado.c_str(), "w");
  exigir(b && PEM_write_bio_X509(b, x), "gravar certificado");
  BIO_free(b);
  b = BIO_new_file(c.chave.c_str(), "w");
  exigir(b && PEM_write_bio_PrivateKey(b, chave, nullptr, nullptr, 0, nullptr, nullptr), "gravar chave");
  BIO_free(b);
  X509_free(x);
  EVP_PKEY_free(chave);
  return c;
}

ServidorWsDeTeste::ServidorWsDeTeste(const net::any_io_executor& ex, std::string endereco, Roteiro roteiro,
                                     std::optional<CertificadoDeTeste> tls)
    : impl_(std::make_shared<Impl>(ex, endereco, std::move(roteiro))) {
  impl_->ipv6 = impl_->aceitador.local_endpoint().address().is_v6();
  if (tls) {
    impl_->tls.emplace(net::ssl::context::tls_server);
    impl_->tls->use_certificate_chain_file(tls->certificado.string());
    impl_->tls->use_private_key_file(tls->chave.string(), net::ssl::context::pem);
  }
  net::co_spawn(ex, aceitar(impl_), net::detached);
}

ServidorWsDeTeste::~ServidorWsDeTeste() {
  beast::error_code ec;
  impl_->aceitador.close(ec);
  for (auto& w : impl_->conexoes)
    if (auto c = w.lock()) c->derrubar();
}

std::uint16_t ServidorWsDeTeste::porta() const { return impl_->aceitador.local_endpoint().port(); }

std::string ServidorWsDeTeste::url(std::string_view host) const {
  std::string h = host.empty() ? (impl_->ipv6 ? "[::1]" : "127.0.0.1") : std::string(host);
  return std::string(impl_->tls ? "wss://" : "ws://") + h + ":" + std::to_string(porta()) + "/sinal";
}

}  // namespace qor::transport::teste
