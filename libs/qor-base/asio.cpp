// Boost.Asio compiled once for the whole program (every user sees
// BOOST_ASIO_SEPARATE_COMPILATION through qor_base), which keeps each
// translation unit that includes Asio smaller and faster to build.
#include <boost/asio/impl/src.hpp>
