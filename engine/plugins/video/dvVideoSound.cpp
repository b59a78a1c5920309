// The sound of a video stream. The buffer holds two seconds: the frame loop
// refills it every frame; a frame loop that stops for longer than a second
// or so restarts the sound where the picture is (dvCPluginVideo), since the
// play cursor may have gone round the buffer meanwhile. Everything is made when the stream opens;
// playing allocates nothing.
#include "dvVideoSound.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dvLog.h"

namespace {

// Plays a video's sound track from a looping DirectSound buffer and tells the time by it.
// dvOpenVideoSound settles the PCM format and makes converter, work memory and buffer;
// dvStartVideoSound sets the position and fills the buffer; dvFeedVideoSound must then be called
// regularly to follow the play cursor and top the buffer up. Produce reads and converts a piece of
// the track, Fill copies such pieces, and Write locks the space they go to. WrittenBytes and
// PlayedBytes count from the last start across all rounds of the buffer, so their difference is
// the sound still queued.
const uint32_t kReadsPerSecond = 8;  // source read in eighths of a second
const uint32_t kLargestFormat = 1024;

// StreamData is one allocation: SourceBytes for what is read from the file, then PcmBytes for what
// the converter makes of it.
uint8_t* SourcePart(dvCVideoStream* stream) { return static_cast<uint8_t*>(stream->StreamData); }
uint8_t* PcmPart(dvCVideoStream* stream) { return SourcePart(stream) + stream->SourceBytes; }
// Without a converter the bytes read are already PCM and are played from where they were read.
uint8_t* PendingData(dvCVideoStream* stream) {
  return stream->Converter ? PcmPart(stream) : SourcePart(stream);
}

// The next piece of the track into the pending part; false at its end.
bool Produce(dvCVideoStream* stream) {
  // The old piece is dropped first, so a false return leaves nothing pending.
  stream->PendingOffset = stream->PendingBytes = 0;
  // Goes round again when a piece yields no whole PCM frame, since a converter may take in data
  // before it gives any out.
  while (stream->NextSample < stream->EndSample) {
    const LONG wanted = LONG(stream->SourceBytes / stream->SourceBlock);
    LONG bytes = 0, samples = 0;
    if (AVIStreamRead(stream->SecondStream, stream->NextSample, wanted, SourcePart(stream),
                      LONG(stream->SourceBytes), &bytes, &samples) != 0 ||
        samples <= 0 || bytes <= 0) {
      // A track that stops giving samples before its end would otherwise
      // fall silent without a word (AVIFile reads some MP3 tracks as empty).
      DV_WARNING("Produce", "Video %s plays silent from sample %ld: its sound track cannot be read\n",
                 stream->Name, long(stream->NextSample));
      return false;
    }
    // Advances by what was delivered, which may be less than what was wanted.
    stream->NextSample += samples;
    if (!stream->Converter) {
      // Only whole frames are kept, or the channels would slip against each other: with 4-byte
      // frames, 1003 bytes count as 1000.
      stream->PendingBytes = uint32_t(bytes) - uint32_t(bytes) % stream->SoundFormat.nBlockAlign;
    } else {
      ACMSTREAMHEADER& header = stream->Conversion;
      // The last piece may be shorter than the length the header was prepared with, so
      // dvCloseVideoSound has to put the lengths back.
      header.cbSrcLength = DWORD(bytes);
      header.cbDstLengthUsed = 0;
      if (acmStreamConvert(stream->Converter, &header, ACM_STREAMCONVERTF_BLOCKALIGN) != 0) return false;
      stream->PendingBytes = header.cbDstLengthUsed - header.cbDstLengthUsed % stream->SoundFormat.nBlockAlign;
    }
    if (stream->PendingBytes) return true;
  }
  return false;
}

// Fills size bytes at out with the track, and with silence after its end.
void Fill(dvCVideoStream* stream, uint8_t* out, DWORD size, uint64_t* filled) {
  while (size > 0) {
    // Once TrackEnded is set Produce is not called again, so a failed read is reported once and
    // silence follows until the next start.
    if (stream->PendingOffset == stream->PendingBytes && (stream->TrackEnded || !Produce(stream))) {
      if (!stream->TrackEnded) {
        stream->TrackEnded = true;
        // Marks where sound turns to silence, on the same count as PlayedBytes; dvFeedVideoSound
        // compares the two to find the end.
        stream->TrackEndBytes = *filled;
      }
      // 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM is signed with its middle
      // at 0.
      memset(out, stream->SoundFormat.wBitsPerSample == 8 ? 0x80 : 0, size);
      *filled += size;
      return;
    }
    // Takes the smaller of what is pending and what fits; the rest of the piece stays for the next
    // call.
    DWORD part = stream->PendingBytes - stream->PendingOffset;
    if (part > size) part = size;
    memcpy(out, PendingData(stream) + stream->PendingOffset, part);
    stream->PendingOffset += part;
    out += part;
    size -= part;
    *filled += part;
  }
}

// Writes into whatever the play cursor has left behind, an eighth of a
// second at least (fewer locks), all of it when asked.
void Write(dvCVideoStream* stream, bool all) {
  // Relies on PlayedBytes never passing WrittenBytes, which dvFeedVideoSound ensures. A full
  // buffer has no room to write.
  const uint64_t ahead = stream->WrittenBytes - stream->PlayedBytes;
  if (ahead >= stream->SoundBytes) return;
  DWORD room = DWORD(stream->SoundBytes - ahead);
  room -= room % stream->SoundFormat.nBlockAlign;
  // At 44100 Hz, 16-bit stereo, the buffer has 352800 bytes, so an ordinary call waits until 44100
  // of them are free.
  if (room == 0 || (!all && room < stream->SoundBytes / kReadsPerSecond)) return;
  void *first = nullptr, *second = nullptr;
  DWORD firstSize = 0, secondSize = 0;
  // The running count modulo the buffer's size is the place in the ring. Lock returns a second
  // part when the room wraps past the end.
  const DWORD at = DWORD(stream->WrittenBytes % stream->SoundBytes);
  HRESULT locked = stream->SoundBuffer->Lock(at, room, &first, &firstSize, &second, &secondSize, 0);
  // A lost buffer gets one restore and one more try. If that fails too, nothing is counted as
  // written and the next call starts from the same place.
  if (locked == DSERR_BUFFERLOST) {
    stream->SoundBuffer->Restore();
    locked = stream->SoundBuffer->Lock(at, room, &first, &firstSize, &second, &secondSize, 0);
  }
  if (FAILED(locked)) return;
  // One count runs through both parts, so TrackEndBytes is right whichever part the track ends in.
  uint64_t filled = stream->WrittenBytes;
  Fill(stream, static_cast<uint8_t*>(first), firstSize, &filled);
  if (second) Fill(stream, static_cast<uint8_t*>(second), secondSize, &filled);
  stream->SoundBuffer->Unlock(first, firstSize, second, secondSize);
  stream->WrittenBytes = filled;
}

// text is a printf format; value is used only by the messages that show a format tag.
void Say(char* reason, size_t size, const char* text, unsigned value = 0) {
  snprintf(reason, size, text, value);
}

}  // namespace

bool dvOpenVideoSound(IDirectSound8* device, dvCVideoStream* stream, char* reason, size_t reasonSize) {
  PAVISTREAM audio = stream->SecondStream;
  // A video without a sound track is no error: reason is left as it was.
  if (!audio) return false;
  if (!device) {
    Say(reason, reasonSize, "there is no sound device");
    return false;
  }
  const LONG start = AVIStreamStart(audio);
  LONG formatSize = 0;
  // With a null buffer the call only asks for the size, which is checked before anything is read
  // into the fixed-size union.
  if (AVIStreamReadFormat(audio, start, nullptr, &formatSize) != 0 || formatSize < LONG(sizeof(WAVEFORMAT)) ||
      formatSize > LONG(kLargestFormat)) {
    Say(reason, reasonSize, "its sound format cannot be read");
    return false;
  }
  // Room for the extra bytes a compressed format carries, and a zero cbSize
  // behind a plain PCMWAVEFORMAT.
  union {
    WAVEFORMATEX Format;
    uint8_t Bytes[kLargestFormat + sizeof(WAVEFORMATEX)];
  } source;
  memset(&source, 0, sizeof(source));
  if (AVIStreamReadFormat(audio, start, &source, &formatSize) != 0) {
    Say(reason, reasonSize, "its sound format cannot be read");
    return false;
  }
  const WAVEFORMATEX& in = source.Format;
  if (formatSize < LONG(sizeof(WAVEFORMATEX))) source.Format.cbSize = 0;
  const size_t formatEnd = sizeof(WAVEFORMATEX) + in.cbSize;
  // nBlockAlign divides further down, so a zero must not get through. cbSize may not claim more
  // extra bytes than were read.
  if (in.nChannels == 0 || in.nSamplesPerSec == 0 || in.nBlockAlign == 0 || in.nAvgBytesPerSec == 0 ||
      (in.cbSize && formatEnd > size_t(formatSize))) {
    Say(reason, reasonSize, "its sound format (0x%04X) is inconsistent", in.wFormatTag);
    return false;
  }
  // Only 8-bit and 16-bit mono or stereo is played as it is; other PCM, such as 24-bit, goes
  // through the converter. For 16-bit stereo the block must be 2 * 16 / 8 = 4 bytes.
  const bool pcm = in.wFormatTag == WAVE_FORMAT_PCM && (in.wBitsPerSample == 8 || in.wBitsPerSample == 16) &&
                   in.nChannels <= 2 && in.nBlockAlign == in.nChannels * in.wBitsPerSample / 8;
  WAVEFORMATEX& out = stream->SoundFormat;
  memset(&out, 0, sizeof(out));
  if (pcm) {
    // The copied part ends before cbSize, which stays zero from the memset.
    memcpy(&out, &in, sizeof(PCMWAVEFORMAT));
  } else {
    // Set before the call because the flag makes acmFormatSuggest look only for formats with this
    // tag.
    out.wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(nullptr, &source.Format, &out, sizeof(out), ACM_FORMATSUGGESTF_WFORMATTAG) != 0 ||
        out.wFormatTag != WAVE_FORMAT_PCM ||
        acmStreamOpen(&stream->Converter, nullptr, &source.Format, &out, nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != 0) {
      // dvCloseVideoSound goes by this pointer, so it must be null when no converter is open.
      stream->Converter = nullptr;
      Say(reason, reasonSize, "the system cannot convert its sound (format 0x%04X)", in.wFormatTag);
      return false;
    }
    out.cbSize = 0;
  }
  // From here on a converter may be open, so each failure closes it before returning.
  if (out.nBlockAlign == 0 || out.nAvgBytesPerSec == 0 || out.nChannels > 2) {
    dvCloseVideoSound(stream);
    Say(reason, reasonSize, "its sound converts to a format this does not play");
    return false;
  }
  stream->SourceBlock = in.nBlockAlign;
  // An eighth of a second in whole blocks: 176400 bytes a second with 4-byte blocks give 5512
  // blocks, 22048 bytes. Large blocks at a low rate would give 0, hence at least one.
  uint32_t blocks = in.nAvgBytesPerSec / kReadsPerSecond / in.nBlockAlign;
  if (blocks == 0) blocks = 1;
  stream->SourceBytes = blocks * in.nBlockAlign;
  stream->PcmBytes = 0;
  // Stays 0 for plain PCM, so StreamData then has room for the source alone.
  DWORD converted = 0;
  if (stream->Converter &&
      (acmStreamSize(stream->Converter, stream->SourceBytes, &converted, ACM_STREAMSIZEF_SOURCE) != 0 ||
       converted == 0)) {
    dvCloseVideoSound(stream);
    Say(reason, reasonSize, "the system cannot convert its sound (format 0x%04X)", in.wFormatTag);
    return false;
  }
  stream->PcmBytes = converted;
  stream->StreamData = malloc(size_t(stream->SourceBytes) + stream->PcmBytes);
  if (!stream->StreamData) {
    dvCloseVideoSound(stream);
    Say(reason, reasonSize, "there is no memory for its sound");
    return false;
  }
  if (stream->Converter) {
    ACMSTREAMHEADER& header = stream->Conversion;
    // Prepared once at full length and reused for every piece; its pointers into StreamData must
    // stay valid until it is unprepared.
    memset(&header, 0, sizeof(header));
    header.cbStruct = sizeof(header);
    header.pbSrc = SourcePart(stream);
    header.cbSrcLength = stream->SourceBytes;
    header.pbDst = PcmPart(stream);
    header.cbDstLength = stream->PcmBytes;
    if (acmStreamPrepareHeader(stream->Converter, &header, 0) != 0) {
      dvCloseVideoSound(stream);
      Say(reason, reasonSize, "the system cannot convert its sound (format 0x%04X)", in.wFormatTag);
      return false;
    }
  }
  // One second is rounded down to whole frames before doubling, so a frame never straddles the end
  // of the buffer.
  stream->SoundBytes = 2 * (out.nAvgBytesPerSec - out.nAvgBytesPerSec % out.nBlockAlign);
  DSBUFFERDESC description = {};
  description.dwSize = sizeof(description);
  // SetVolume and SetFrequency work only on a buffer made with the matching control flags. Global
  // focus keeps the sound audible when another window is in front.
  description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_GETCURRENTPOSITION2 |
                        DSBCAPS_GLOBALFOCUS;
  description.dwBufferBytes = stream->SoundBytes;
  description.lpwfxFormat = &out;
  IDirectSoundBuffer* buffer = nullptr;
  if (FAILED(device->CreateSoundBuffer(&description, &buffer, nullptr)) || !buffer) {
    dvCloseVideoSound(stream);
    Say(reason, reasonSize, "its sound buffer cannot be made");
    return false;
  }
  stream->Object = buffer;  // released with the stream
  // Both members hold the same interface but only one reference, so it must be released once.
  stream->SoundBuffer = buffer;
  stream->NextSample = start;
  stream->EndSample = start + AVIStreamLength(audio);
  return true;
}

// Closes the converter and its header only; StreamData and the sound buffer are left alone. A
// second call finds Converter null and does no harm.
void dvCloseVideoSound(dvCVideoStream* stream) {
  if (stream->Converter) {
    ACMSTREAMHEADER& header = stream->Conversion;
    if (header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
      header.cbSrcLength = stream->SourceBytes;  // as prepared
      header.cbDstLength = stream->PcmBytes;
      acmStreamUnprepareHeader(stream->Converter, &header, 0);
    }
    acmStreamClose(stream->Converter, 0);
    stream->Converter = nullptr;
  }
  memset(&stream->Conversion, 0, sizeof(stream->Conversion));
}

// Serves for the first start and for a later jump alike; with play false the buffer is filled but
// left stopped.
void dvStartVideoSound(dvCVideoStream* stream, double seconds, bool play) {
  IDirectSoundBuffer* buffer = stream->SoundBuffer;
  if (!buffer || !stream->StreamData) return;
  // Stopped first, so that the cursor does not move while the counts are reset and the buffer is
  // refilled.
  buffer->Stop();
  PAVISTREAM audio = stream->SecondStream;
  const LONG start = AVIStreamStart(audio);
  LONG sample = AVIStreamTimeToSample(audio, LONG(seconds * 1000.0));
  if (sample < start) sample = start;
  stream->NextSample = sample;
  // Converted back from the sample, because a sample may begin earlier than the time asked for.
  // dvFeedVideoSound adds the played time to this.
  stream->SoundStart = double(AVIStreamSampleToTime(audio, sample)) / 1000.0;
  if (stream->SoundStart < 0.0) stream->SoundStart = 0.0;
  stream->PendingOffset = stream->PendingBytes = 0;
  // The counts, LastPlayCursor and the buffer's position must all go to zero together, since Write
  // and dvFeedVideoSound work out places in the ring from them.
  stream->WrittenBytes = stream->PlayedBytes = stream->TrackEndBytes = 0;
  stream->TrackEnded = false;
  stream->LastPlayCursor = 0;
  buffer->SetCurrentPosition(0);
  // Fills the whole buffer, so nothing from before the jump is heard.
  Write(stream, true);
  buffer->SetVolume(DSBVOLUME_MAX);
  dvSetVideoSoundSpeed(stream, stream->Speed);
  // A track that ended before giving a single byte has nothing to play, so the sound does not
  // count as running.
  stream->SoundRunning = !(stream->TrackEnded && stream->TrackEndBytes == 0);
  // Looping makes the buffer a ring; without it playback would stop at the buffer's end.
  if (play && stream->SoundRunning) buffer->Play(0, 0, DSBPLAY_LOOPING);
}

// Returns the track's position in seconds. Unlike dvStartVideoSound it does not test for a buffer,
// so the sound must have been opened.
double dvFeedVideoSound(dvCVideoStream* stream, bool* ended) {
  IDirectSoundBuffer* buffer = stream->SoundBuffer;
  *ended = false;
  DWORD play = 0, write = 0;
  if (SUCCEEDED(buffer->GetCurrentPosition(&play, &write)) && play < stream->SoundBytes) {
    // Adding the buffer's size handles a wrapped cursor: in 352800 bytes, going from 350000 to
    // 2000 gives 4800. A full round would look like no movement.
    const DWORD advanced = (play + stream->SoundBytes - stream->LastPlayCursor) % stream->SoundBytes;
    stream->LastPlayCursor = play;
    stream->PlayedBytes += advanced;
    // Keeps the queued amount in Write from going below zero when the cursor has overtaken the
    // written data.
    if (stream->PlayedBytes > stream->WrittenBytes) stream->PlayedBytes = stream->WrittenBytes;
  }
  if (stream->TrackEnded && stream->PlayedBytes >= stream->TrackEndBytes) {
    // Held at the end of the track, so the silence behind it does not move the time on.
    stream->PlayedBytes = stream->TrackEndBytes;
    *ended = true;
  } else {
    Write(stream, false);
  }
  // Divides by the format's own rate, so the result is time in the track at any speed: at double
  // speed the cursor simply moves twice as fast.
  return stream->SoundStart + double(stream->PlayedBytes) / double(stream->SoundFormat.nAvgBytesPerSec);
}

void dvSetVideoSoundSpeed(dvCVideoStream* stream, double speed) {
  if (!stream->SoundBuffer) return;
  // Speed changes the playback rate and with it the pitch: 44100 Hz at 1.5 plays at 66150 Hz.
  // Values outside DirectSound's range are moved to its nearer limit.
  double frequency = double(stream->SoundFormat.nSamplesPerSec) * speed;
  if (frequency < DSBFREQUENCY_MIN) frequency = DSBFREQUENCY_MIN;
  if (frequency > DSBFREQUENCY_MAX) frequency = DSBFREQUENCY_MAX;
  stream->SoundBuffer->SetFrequency(DWORD(frequency + 0.5));
}
