// A small X session manager for the tests: it speaks XSMP to the programs
// that connect to it, is told what to send on standard input, and reports
// every message it receives on standard output, one line each.
//
// Output:  listening NETWORK-IDS      (first line: the value for SESSION_MANAGER)
//          RegisterClient
//          InteractRequest            (granted at once with Interact)
//          InteractDone cancelShutdown=0|1
//          SaveYourselfDone success=0|1
//          ConnectionClosed
// Input:   shutdown    SaveYourself(global and local, shutdown, interaction
//                      of any kind allowed, not fast) to every client
//          cancelled   ShutdownCancelled to every client
//          die         Die to every client
// It ends when its standard input does.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Client {
    IceConn ice = nullptr;
    SmsConn sms = nullptr;
    bool closed = false;  // closed from inside its own message
};

std::vector<Client> clients;

void report(const std::string &line)
{
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

// Only programs on this machine, through its local sockets.
Bool localOnly(char *hostname)
{
    return hostname && (std::strncmp(hostname, "local/", 6) == 0 || std::strncmp(hostname, "unix/", 5) == 0);
}

// A client that goes away is dealt with where the read fails; the default
// handler would end this program.
void ignoreIoError(IceConn) {}

Status registerClient(SmsConn sms, SmPointer, char *previousId)
{
    std::free(previousId);
    char *id = SmsGenerateClientID(sms);
    if (!id)
        return 0;
    SmsRegisterClientReply(sms, id);
    std::free(id);
    report("RegisterClient");
    // As the protocol asks of a new client: a first save that does not
    // interact and does not end anything.
    SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void interactRequest(SmsConn sms, SmPointer, int)
{
    report("InteractRequest");
    SmsInteract(sms);
}

void interactDone(SmsConn, SmPointer, Bool cancelShutdown)
{
    report(std::string("InteractDone cancelShutdown=") + (cancelShutdown ? "1" : "0"));
}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn sms, SmPointer)
{
    SmsSaveYourselfPhase2(sms);
}

void saveYourselfDone(SmsConn, SmPointer, Bool success)
{
    report(std::string("SaveYourselfDone success=") + (success ? "1" : "0"));
}

void closeConnection(SmsConn sms, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    for (Client &client : clients) {
        if (client.sms == sms) {
            SmsCleanUp(sms);
            client.sms = nullptr;
            // Done once the message has been handled.
            IceSetShutdownNegotiation(client.ice, False);
            IceCloseConnection(client.ice);
            client.closed = true;
        }
    }
}

void setProperties(SmsConn, SmPointer, int count, SmProp **props)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(props[i]);
    std::free(props);
}

void deleteProperties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn sms, SmPointer)
{
    SmsReturnProperties(sms, 0, nullptr);
}

Status newClient(SmsConn sms, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    IceConn ice = SmsGetIceConnection(sms);
    for (Client &client : clients)
        if (client.ice == ice)
            client.sms = sms;
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    return 1;
}

void dropClient(std::size_t i)
{
    Client client = clients[i];
    clients.erase(clients.begin() + std::ptrdiff_t(i));
    if (!client.closed) {
        if (client.sms)
            SmsCleanUp(client.sms);
        IceSetShutdownNegotiation(client.ice, False);
        IceCloseConnection(client.ice);
    }
    report("ConnectionClosed");
}

bool command(const std::string &line)
{
    for (const Client &client : clients) {
        if (!client.sms)
            continue;
        if (line == "shutdown")
            SmsSaveYourself(client.sms, SmSaveBoth, True, SmInteractStyleAny, False);
        else if (line == "cancelled")
            SmsShutdownCancelled(client.sms);
        else if (line == "die")
            SmsDie(client.sms);
        else
            return false;
    }
    return line == "shutdown" || line == "cancelled" || line == "die";
}

}  // namespace

int main()
{
    char error[256] = "";
    if (!SmsInitialize("halvorn-tests", "1", newClient, nullptr, localOnly, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    IceSetIOErrorHandler(ignoreIoError);
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    // Local sockets only: the TCP listeners are neither announced nor
    // accepted from.
    std::vector<IceListenObj> local;
    std::string ids;
    for (int i = 0; i < count; ++i) {
        char *id = IceGetListenConnectionString(listeners[i]);
        if (localOnly(id)) {
            IceSetHostBasedAuthProc(listeners[i], localOnly);
            local.push_back(listeners[i]);
            ids += (ids.empty() ? "" : ",") + std::string(id);
        }
        std::free(id);
    }
    if (local.empty()) {
        std::fputs("no local socket to listen on\n", stderr);
        return 1;
    }
    report("listening " + ids);

    std::string input;
    for (;;) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (IceListenObj listener : local)
            fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
        for (const Client &client : clients)
            fds.push_back({IceConnectionNumber(client.ice), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;

        if (fds[0].revents) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break;
            input.append(buffer, std::size_t(n));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
                const std::string line = input.substr(0, end);
                if (!command(line))
                    std::fprintf(stderr, "unknown command or no client: %s\n", line.c_str());
            }
        }
        for (std::size_t i = 0; i < local.size(); ++i) {
            if (!fds[1 + i].revents)
                continue;
            IceAcceptStatus status;
            if (IceConn ice = IceAcceptConnection(local[i], &status))
                clients.push_back({ice, nullptr});
        }
        // Clients connected above are not in fds yet; those before are, in order.
        const std::size_t polled = fds.size() - 1 - local.size();
        for (std::size_t i = polled; i-- > 0;) {
            if (!fds[1 + local.size() + i].revents)
                continue;
            const IceProcessMessagesStatus status = IceProcessMessages(clients[i].ice, nullptr, nullptr);
            if (status == IceProcessMessagesConnectionClosed)
                clients[i].closed = true;  // and freed
            if (clients[i].closed || status != IceProcessMessagesSuccess ||
                IceConnectionStatus(clients[i].ice) == IceConnectIOError ||
                IceConnectionStatus(clients[i].ice) == IceConnectRejected)
                dropClient(i);
        }
    }
    for (std::size_t i = clients.size(); i-- > 0;)
        dropClient(i);
    IceFreeListenObjs(count, listeners);
    return 0;
}
