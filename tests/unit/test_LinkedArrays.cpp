// Linked arrays: growth, slot reuse order, the used extent, lookups and the
// three ways Destroy can end.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <string>

#include "dvCCameraManager.h"
#include "dvCImportHook.h"
#include "dvCLinkedArrays.h"
#include "dvTestFiles.h"

namespace {

// Drives dvCLinkedArrays with a small record in arrays of four slots, so a fifth live record
// already forces a second array. An empty Name marks a record as free here: Take writes a name
// into the slot it gets, and Release blanks the first character before handing the slot back.
// Tests that call TakeSlot directly write a name themselves when the slot has to count as live.
// The checks read the container's own fields and the text that failures leave in dvError.txt.
struct Record {
  char Name[16];
  int Value;
};

class LinkedArrays : public ::testing::Test {
 protected:
  void SetUp() override {
    container.Clear();
    container.Init(sizeof(Record), 4);
  }

  // Expects a slot to be available, since it writes through the pointer without a test; the
  // out-of-memory test therefore calls TakeSlot itself. Names are cut to 15 characters plus the
  // terminator.
  Record* Take(const char* name) {
    Record* record = container.TakeSlot<Record>();
    snprintf(record->Name, sizeof(record->Name), "%s", name);
    return record;
  }

  // ASSERT_TRUE returns only from this helper, so a refused release marks the test as failed while
  // the calling test runs on.
  void Release(Record* record) {
    record->Name[0] = 0;
    ASSERT_TRUE(container.ReleaseSlot(record));
  }

  // Pointer subtraction counts in whole records and has meaning only when the record lies in this
  // array's Elements.
  int Index(const dvSLinkedArray* array, const Record* record) const {
    return (int)(record - static_cast<const Record*>(array->Elements));
  }

  dvCLinkedArrays container;
};

// A missing file reads as an empty string, so comparing with "" means that no error was logged.
// Binary mode keeps the \r\n that some tests look for.
std::string ReadError() {
  FILE* file = fopen("dvError.txt", "rb");
  if (!file) return "";
  char buffer[512] = {};
  size_t n = fread(buffer, 1, sizeof(buffer) - 1, file);
  fclose(file);
  return std::string(buffer, n);
}

// Has calloc's parameters and calling convention so that it can stand in for it through the import
// hook.
void* __cdecl NoMemory(size_t, size_t) { return nullptr; }

}  // namespace

TEST_F(LinkedArrays, GrowsIntoANewFrontArrayAndReusesOlderSlotsOnlyWhenNewerAreFull) {
  Record* first[4];
  for (int i = 0; i < 4; ++i) first[i] = Take("a");
  dvSLinkedArray* oldest = container.FirstArray;
  EXPECT_EQ(oldest->NumUsed, 4u);

  Record* fifth = Take("b");
  ASSERT_EQ(container.NumArrays, 2u);
  dvSLinkedArray* newest = container.FirstArray;
  EXPECT_NE(newest, oldest);
  EXPECT_EQ(newest->Next, oldest);
  EXPECT_EQ(oldest->Prev, newest);
  EXPECT_EQ(Index(newest, fifth), 0);
  EXPECT_EQ(newest->NumUsed, 1u);
  EXPECT_EQ(newest->UsedExtent, 1u);

  Release(first[1]);  // a hole in the older array
  // The newest array holds one record, so three more fill slots 1 to 3 although the older array
  // has had a hole all along.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Index(newest, Take("c")), i);
  EXPECT_EQ(Take("d"), first[1]) << "the older hole is used once the newest array is full";
  EXPECT_EQ(container.NumArrays, 2u);
}

// A slot handed out again holds nothing of its previous record, whether it
// comes from the front array or from an older one.
TEST_F(LinkedArrays, ReusedSlotsAreZeroFilled) {
  Record* older[4];
  Record* front[4];
  for (Record*& r : older) r = Take("old");
  for (Record*& r : front) r = Take("front");
  for (Record* r : {older[2], front[1]}) {
    memset(r->Name, 'x', sizeof(r->Name) - 1);  // the manager clears only the name's
    r->Value = 0x5A5A5A5A;                       // first character
    Release(r);
  }
  const Record zero = {};
  // Slots come back in the opposite order to their release, because the front array is searched
  // before the older one.
  for (Record* expected : {front[1], older[2]}) {
    Record* taken = container.TakeSlot<Record>();
    ASSERT_EQ(taken, expected);
    // The comparison covers all 20 bytes; a 16-character name followed by an int leaves no padding
    // with undefined content.
    EXPECT_EQ(memcmp(taken, &zero, sizeof(Record)), 0);
    // Marks the slot as live; otherwise the next TakeSlot could return it again instead of going
    // on to the older array.
    taken->Name[0] = 't';
  }
}

// Newest array first, each array's slots in order, free slots skipped.
TEST_F(LinkedArrays, VisitGoesFromTheNewestArrayThroughEachArrayInSlotOrder) {
  Record* records[10];
  for (int i = 0; i < 10; ++i) {  // arrays of 0-3, 4-7 and 8-9
    char name[8];
    snprintf(name, sizeof(name), "%d", i);
    records[i] = Take(name);
  }
  // Leaves 8 and 9 in the newest array, 4, 5 and 7 in the middle one and 0, 2 and 3 in the oldest,
  // which read in that order give "89457023".
  Release(records[1]);
  Release(records[6]);
  std::string order;
  container.VisitLive<Record>([&](Record& record) { order += record.Name; });
  EXPECT_EQ(order, "89457023");
}

TEST_F(LinkedArrays, UsedExtentFollowsTheHighestLiveSlot) {
  Record* r[4];
  for (int i = 0; i < 4; ++i) r[i] = Take("x");
  dvSLinkedArray* array = container.FirstArray;

  Release(r[1]);
  EXPECT_EQ(array->UsedExtent, 4u) << "a middle release keeps the extent";
  EXPECT_EQ(container.TakeSlot<Record>(), r[1]) << "the lowest free index is taken first";
  r[1]->Name[0] = 'y';

  Release(r[3]);
  EXPECT_EQ(array->UsedExtent, 3u);
  // Slot 1 is now the highest live one, so the extent is 2, and releasing slot 0 below it changes
  // nothing.
  Release(r[2]);
  Release(r[0]);
  EXPECT_EQ(array->UsedExtent, 2u);
  // The extent falls from 2 straight to 0, because slot 0 beneath the released one is already
  // free.
  Release(r[1]);
  EXPECT_EQ(array->UsedExtent, 0u);
  EXPECT_EQ(array->NumUsed, 0u);
}

TEST_F(LinkedArrays, EmptiedAddedArrayStaysAndIsReusedBeforeAnotherIsAdded) {
  for (int i = 0; i < 4; ++i) Take("a");
  Record* only = Take("b");
  dvSLinkedArray* added = container.FirstArray;
  Release(only);
  EXPECT_EQ(container.NumArrays, 2u);
  EXPECT_EQ(added->UsedExtent, 0u);
  EXPECT_EQ(Take("c"), only);
  EXPECT_EQ(container.NumArrays, 2u);
}

TEST_F(LinkedArrays, FindsByExactNameAndFindArrayOfMissesForeignAndFreeSlots) {
  Record* apple = Take("apple");
  Take("Apple");
  EXPECT_EQ(container.FindByName<Record>("apple"), apple);
  EXPECT_EQ(container.FindByName<Record>("APPLE"), nullptr);
  EXPECT_EQ(container.FindByName<Record>(""), nullptr);

  Record outside = {};
  EXPECT_EQ(container.FindArrayOf(&outside), nullptr);
  // Two slots are taken, so the extent is 2 and index 3 lies inside the array's memory yet counts
  // as not found.
  EXPECT_EQ(container.FindArrayOf(apple + 3), nullptr) << "slot above the used extent";
  EXPECT_EQ(container.FindArrayOf(apple), container.FirstArray);
  outside.Name[0] = 'z';
  EXPECT_FALSE(container.ReleaseSlot(&outside));
}

TEST_F(LinkedArrays, VisitSeesEveryLiveRecordEvenWhenTheVisitorReleasesThem) {
  for (int i = 0; i < 6; ++i) Take(i % 2 ? "odd" : "even");
  int visited = 0;
  // Each release can shrink the extent during the walk: in the older array it stays 4 until slot 3
  // is released, then drops to 0. The walk must still reach every record.
  container.VisitLive<Record>([&](Record& record) {
    ++visited;
    Release(&record);
  });
  EXPECT_EQ(visited, 6);
  EXPECT_EQ(container.FirstArray->UsedExtent, 0u);
  EXPECT_EQ(container.FirstArray->Next->UsedExtent, 0u);
  container.Destroy();
  EXPECT_EQ(ReadError(), "");
}

// The three endings of Destroy: all empty, two arrays with records, and an
// empty oldest array under live newer ones.
TEST_F(LinkedArrays, DestroyFreesEmptyArraysAndReportsWhenTwoOrMoreStayInUse) {
  for (int i = 0; i < 9; ++i) Take("r");  // three arrays: 4 + 4 + 1
  ASSERT_EQ(container.NumArrays, 3u);
  container.Destroy();
  EXPECT_EQ(container.NumArrays, 3u);
  EXPECT_NE(ReadError().find("dvCLinkedArrays::Destroy Line:"), std::string::npos);
  EXPECT_NE(ReadError().find(" - Can't free linked array: NumArrays > 1\r\n"), std::string::npos);
}

TEST_F(LinkedArrays, DestroyWithOnlyTheOldestEmptyFreesItAndReportsForTheRest) {
  Record* oldest[4];
  for (int i = 0; i < 4; ++i) oldest[i] = Take("o");
  for (int i = 0; i < 5; ++i) Take("n");  // two more arrays
  for (Record* r : oldest) Release(r);
  container.Destroy();
  EXPECT_EQ(container.NumArrays, 2u);
  // The emptied array was the last in the chain, so the newer array before it must now end the
  // list.
  EXPECT_EQ(container.FirstArray->Next->Next, nullptr);
  EXPECT_NE(ReadError().find("Can't free linked array"), std::string::npos);
}

TEST_F(LinkedArrays, DestroyWithOneLiveArrayLeftFreesItSilently) {
  Record* oldest[4];
  for (int i = 0; i < 4; ++i) oldest[i] = Take("o");
  Take("n");
  for (Record* r : oldest) Release(r);
  container.Destroy();
  // One array is still counted after Destroy, and the error is meant for more than one, so nothing
  // is logged.
  EXPECT_EQ(container.NumArrays, 1u);
  EXPECT_EQ(ReadError(), "");
}

TEST_F(LinkedArrays, AFailedAllocationIsAnErrorLineAndANullResult) {
  for (int i = 0; i < 4; ++i) Take("full");  // the next slot needs a new array
  dvCLinkedArrays unmade;
  unmade.Clear();
  dvCCameraManager cameras;
  cameras.Clear();
  {
    // The replacement lasts for this block only; the hook's scope ends before the logs are read
    // and the containers are used again.
    dvCImportHook hook("msvcrt.dll", "calloc", (void*)NoMemory);
    ASSERT_TRUE(hook.Installed());
    EXPECT_EQ(container.TakeSlot<Record>(), nullptr);
    EXPECT_EQ(container.NumArrays, 1u);
    // A failed Init leaves no array behind but must keep the element size and count, because
    // TakeSlot on this same container later succeeds without a second Init.
    EXPECT_FALSE(unmade.Init(sizeof(Record), 4));
    EXPECT_EQ(unmade.FirstArray, nullptr);
    EXPECT_EQ(unmade.NumArrays, 0u);
    cameras.Init(4);  // a manager hands the null on
    EXPECT_EQ(cameras.Create("cam", 0, 0, 64, 64, 60, 1, 1, 10, 0), nullptr);
  }
  const std::string errors = dvReadLogFile("dvError.txt");
  EXPECT_NE(errors.find("dvCLinkedArrays::AddArray Line:"), std::string::npos);
  EXPECT_NE(errors.find("dvCLinkedArrays::Init Line:"), std::string::npos);
  EXPECT_NE(errors.find(" - Failed to allocate linked array: 4 elements of 20 bytes\n"),
            std::string::npos);
  // Has to be checked before the second Create below, which succeeds under the same camera name.
  EXPECT_EQ(dvReadLogFile("dvLog.txt").find("Creating camera: cam"), std::string::npos);

  // With memory back, every container carries on.
  EXPECT_NE(Take("more"), nullptr);
  EXPECT_EQ(container.NumArrays, 2u);
  Record* first = unmade.TakeSlot<Record>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(unmade.NumArrays, 1u);
  EXPECT_EQ(unmade.FirstArray->Elements, (void*)first);
  // Blanks the name by hand because Release works only on the fixture's container.
  first->Name[0] = 0;
  unmade.ReleaseSlot(first);
  unmade.Destroy();
  EXPECT_NE(cameras.Create("cam", 0, 0, 64, 64, 60, 1, 1, 10, 0), nullptr);
  cameras.Shutdown();
}
