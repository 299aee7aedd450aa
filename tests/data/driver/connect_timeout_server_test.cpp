// Connecting never hangs: a server that accepts the connection but never answers makes every connection
// of the system fail after the connect timeout with the client library's text, while statements on an
// established connection keep running as long as they need.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "data/components/mysql_database.h"
#include "data/components/mysql_transact.h"
#include "data/driver/dir_mysql_connect.h"
#include "data/driver/dir_mysql_transact.h"
#include "data/driver/mysql_api.h"
#include "platform/core/exceptions.h"
#include "tests/data/driver/server_fixture.h"

namespace {

// A loopback port whose connections the kernel accepts and nobody ever answers.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd_); }
    unsigned Port() const { return port_; }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// Shortens the connect timeout for one test.
struct ShortTimeout {
    ShortTimeout() { SetMySqlConnectTimeout(1); }
    ~ShortTimeout() { SetMySqlConnectTimeout(kConnectTimeoutSeconds); }
};

TEST(ConnectTimeoutServerTest, ASilentServerFailsTheConnectionWithTheLibrarysText)
{
    QUORVEX_REQUIRE_SERVER(server);
    EXPECT_EQ(MySqlConnectTimeout(), 10u);
    ShortTimeout shortTimeout;
    SilentListener silent;
    ASSERT_TRUE(LoadMySqlLibrary());

    // the raw entry point, as the program's direct commands use it
    MYSQL* handle = MySqlApi.mysql_init(nullptr);
    EXPECT_EQ(MySqlApi.mysql_real_connect(handle, "127.0.0.1", "u", "p", nullptr, silent.Port(), nullptr, 0), nullptr);
    EXPECT_NE(std::string(MySqlApi.mysql_error(handle)).find("Lost connection"), std::string::npos)
        << MySqlApi.mysql_error(handle);
    MySqlApi.mysql_close(handle);

    // the components
    TZMySqlDatabase database;
    database.SetHost("127.0.0.1");
    database.SetPort(std::to_string(silent.Port()));
    database.SetLogin("u");
    database.SetPassword("p");
    TZMySqlTransact transaction;
    transaction.SetDatabase(&database);
    std::string error = "no error";
    try {
        database.SetConnected(true);
    } catch (const Exception& e) {
        error = e.what();
    }
    EXPECT_NE(error.find("Lost connection"), std::string::npos) << error;
    EXPECT_FALSE(database.Connected());

    // a statement outlasting the connect timeout still runs to its end
    driver_test::RawConnection raw(server);
    EXPECT_EQ(raw.Value("SELECT SLEEP(2) + 7"), "7");
}

} // namespace
