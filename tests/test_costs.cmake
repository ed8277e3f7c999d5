# Read by ctest after the discovered tests. A parallel run starts its tests longest first, so its
# last minutes are not one long test on one core while the others idle. The figures are a test's
# seconds on the debug build plus the sanitizer build, two jobs on two cores; after a build's
# first run its own timings (Testing/Temporary/CTestCostData.txt) take over. A name that no
# longer exists is ignored.
set_tests_properties(Durability.KilledGamesLoseNoCommittedProgress PROPERTIES COST 96)
set_tests_properties(BalanceReport.CommandPlaysEveryLevelAndWritesTheFiles PROPERTIES COST 65)
set_tests_properties(AdsAutoplay.TheReportShowsTheAdCadence PROPERTIES COST 23)
set_tests_properties(Script.AFailedStepExitsThreeNamingTheStep PROPERTIES COST 20)
set_tests_properties(TutorialLayout.TheHintKeepsItsLinesAndStaysClearOfTheCarAndThePopup
                     Screenshot.RunsEveryFrameAskedForAndShowsNoBareScene PROPERTIES COST 17)
set_tests_properties(Replay.AWindowedRunKeepsItsReplayWhichPlaysAgain
                     StoredReport.AFixedSeedWritesTheStoredReportByteForByte PROPERTIES COST 14)
set_tests_properties(RaceMix.TenSecondsOfARaceMeetTheLoudnessAndPeakTargets
                     Replay.ARecordedRunWithACrashPlaysAgainFrameForFrame PROPERTIES COST 10)
set_tests_properties(StoredReport.AGameEarlierInTheSameProcessChangesNothing
                     StartupOnlineTest.EveryHostileReplyEndsOnThePackagedCopyWithoutBlockingAFrame
                     PROPERTIES COST 9)
set_tests_properties(ShippedMix.TheCrashIsTheLoudestEventAndHornsSitBelowTheEngine
                     Autoplay.TheSameSeedPlaysTheSameRace
                     PagePilotReport.AutoplayReportsCoinsAndRankTitleAfterEachLevelsFlow
                     Autoplay.ReportsEveryLevelWithItsOutcomeAndTheStore PROPERTIES COST 7)
set_tests_properties(RaceMix.TheSameSeedRendersTheSameSamples
                     NetTest.HostileRepliesEndAsNetworkErrorsWithinTheirLimits
                     WindowSize.DrawingFollowsTheRealSizeAfterEveryModeChange
                     Screenshot.DrawsTheRaceTheAutopilotDrives PROPERTIES COST 5)
