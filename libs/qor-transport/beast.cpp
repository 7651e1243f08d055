// Boost.Beast and Asio's SSL layer compiled once for the whole program
// (BOOST_BEAST_SEPARATE_COMPILATION is public on qor_transport), so the few
// sources that use WebSocket or TLS stay small to build.
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
