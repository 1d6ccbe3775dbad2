/*
 * Checks the rules that turn a Landlock version, a display name and a sound server name into what
 * a process is refused and what stays open. The rules are called as plain functions on literal
 * inputs, so no test here asks the running kernel for its version. LandlockRefusalsFor feeds both
 * the writable places and the report, while the two port functions are checked on their own.
 */
#include <gtest/gtest.h>

#include "platform/qt/RightsRules.h"

using Ports = std::vector<std::uint16_t>;

TEST(Rights, EachLandlockVersionRefusesWhatItKnowsAndNoMore)
{
    struct Case {
        int version;
        bool refer, truncate, tcp, signals;
        std::size_t attributeSize;
    };
    // The size grows by one 64-bit field at a time: file rights (8), network rights from version 4
    // (16), scopes from version 6 (24). Version 11 expects the same as 6, so a newer kernel adds
    // nothing.
    const Case cases[] = {
        {0, false, false, false, false, 0}, {1, false, false, false, false, 8}, {2, true, false, false, false, 8},
        {3, true, true, false, false, 8},   {4, true, true, true, false, 16},   {5, true, true, true, false, 16},
        {6, true, true, true, true, 24},    {11, true, true, true, true, 24},
    };
    for (const Case& c : cases) {
        const TLandlockRefusals refusals = LandlockRefusalsFor(c.version);
        SCOPED_TRACE(c.version);
        EXPECT_EQ((refusals.fileRights & Landlock::WriteFile) != 0, c.version > 0);
        EXPECT_EQ((refusals.fileRights & Landlock::Execute) != 0, c.version > 0);
        EXPECT_EQ((refusals.fileRights & Landlock::Refer) != 0, c.refer);
        EXPECT_EQ((refusals.fileRights & Landlock::Truncate) != 0, c.truncate);
        EXPECT_EQ(refusals.networkRights == (Landlock::BindTcp | Landlock::ConnectTcp), c.tcp);
        EXPECT_EQ(refusals.scopes == Landlock::ScopeSignal, c.signals);
        EXPECT_EQ(refusals.attributeSize, c.attributeSize);
    }
}

TEST(Rights, WhatMayBeWrittenIsOnlyWhatTheVersionHandles)
{
    for (const int version : {1, 2, 3, 6}) {
        const TLandlockRefusals refusals = LandlockRefusalsFor(version);
        // Landlock rejects a rule granting a right its ruleset does not handle, so each place's
        // rights must be a subset of the refused ones.
        for (const TWritablePlace& place : WritablePlaces(refusals))
            EXPECT_EQ(place.rights & ~refusals.fileRights, 0U) << place.path << " under version " << version;
    }
}

TEST(Rights, ADisplayNamedByHostKeepsItsPortAndALocalOneNone)
{
    // A remote display listens on 6000 plus its number: localhost:10.0 gives 6010, the screen
    // after the dot not counting. 70000 would pass the highest port, 65535, and gives none.
    const std::pair<const char*, Ports> cases[] = {
        {nullptr, {}},
        {"", {}},
        {":0", {}},
        {":1.0", {}},
        {"unix:0", {}},
        {"unix/server:0", {}},
        {"/tmp/launch-abc/org.xquartz:0", {}},
        {"localhost:10.0", {6010}},
        {"server.school.example:0", {6000}},
        {"tcp/server:1", {6001}},
        {"inet6/::1:2", {6002}},
        {"server::0", {}},
        {":abc", {}},
        {"server:70000", {}},
    };
    for (const auto& [display, ports] : cases)
        EXPECT_EQ(RemoteDisplayPorts(display), ports) << (display ? display : "(none)");
}

TEST(Rights, ASoundServerNamedByHostKeepsItsPortAndALocalOneNone)
{
    // Without a port 4713 is expected, but an unreadable port gives none. Two entries leading to
    // the same port yield it once.
    const std::pair<const char*, Ports> cases[] = {
        {nullptr, {}},
        {"unix:/run/user/1000/pulse/native", {}},
        {"/run/pulse/native", {}},
        {"server", {4713}},
        {"server:1234", {1234}},
        {"tcp:server", {4713}},
        {"tcp:server:4713", {4713}},
        {"tcp6:[::1]:4714", {4714}},
        {"tcp4:10.0.0.2:4000", {4000}},
        {"{abc123}tcp:server:5000 unix:/run/pulse/native", {5000}},
        {"server tcp:server", {4713}},
        {"tcp:server:port", {}},
    };
    for (const auto& [server, ports] : cases)
        EXPECT_EQ(RemoteSoundPorts(server), ports) << (server ? server : "(none)");
}

TEST(Rights, TheReportSaysWhatAKernelWithoutLandlockLeavesOpen)
{
    const std::string none = RefusalsReport(LandlockRefusalsFor(0), true, {}, false);
    EXPECT_NE(none.find("files can still be written"), std::string::npos) << none;
    // Even with the newest rights, the report must still name the exceptions.
    const std::string full = RefusalsReport(LandlockRefusalsFor(6), true, {6010}, true);
    EXPECT_EQ(full.find("files can still be written"), std::string::npos) << full;
    EXPECT_NE(full.find("TCP port 6010 stays open"), std::string::npos) << full;
    EXPECT_NE(full.find("tracing stays open"), std::string::npos) << full;
}
