/*
 * Tests the LV2 build of the instrument from the outside, in two ways: it reads the bundle's
 * Turtle files as text with regular expressions and checks them against the instrument's own
 * parameters, and it drives the shared library directly through the LV2 C interface with a small
 * host class. That host maps URIs itself, connects every audio, atom and parameter port to buffers
 * it owns, and reads back patch:Set messages and saved state blocks. Values set on its parameter
 * ports before run() are what the next block sees. The last two tests load the same bundle through
 * JUCE's LV2 hosting instead. A fresh BatterixAudioProcessor in this process decodes state blocks,
 * so values are compared in the instrument's own units.
 */
#include "HostFixture.h"
#include "plugin/BatterixAudioProcessor.h"
#include "state/PadsTree.h"
#include "support/TestSupport.h"
#include "tools/host/HostedInstrumentState.h"

// LV2's own headers, as JUCE carries them; util.h trips -Wparentheses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <map>
#include <regex>

// The LV2 plug-in as LV2 hosts other than JUCE's meet it: its Turtle files, read
// as text, and its binary driven through the plain LV2 C interface the way jalv and
// Ardour drive it (every parameter a control port whose value the host holds, shows
// and saves).
namespace
{
    // The bundle folder comes from the build definition; every test reads dsp.ttl, manifest.ttl or
    // the binary from it.
    const juce::File lv2Bundle { BATTERIX_LV2_FILE };

    juce::String bundleText (const juce::String& name)
    {
        // A missing file gives an empty string, so the regular expressions run on it find nothing
        // instead of failing.
        return lv2Bundle.getChildFile (name).loadFileAsString();
    }

    // The instrument's own parameters, by identifier.
    class OwnParameters
    {
    public:
        // Parameters that are not ranged are left out, so looking one up by id later gives
        // nullptr.
        OwnParameters()
        {
            for (auto* parameter : processor.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    byId[ranged->paramID] = ranged;
        }

        juce::RangedAudioParameter* operator[] (const juce::String& id) const
        {
            // Uses find rather than the map's operator[], so an unknown id leaves the map
            // unchanged and returns nullptr.
            const auto it = byId.find (id);
            return it != byId.end() ? it->second : nullptr;
        }

        // A value in the parameter's units as the instrument takes it (snapped).
        float meaning (const juce::String& id, float value) const
        {
            auto* p = (*this)[id];
            // The round trip through the normalised value snaps the input the way the instrument
            // would. For example, with a range of 0 to 10 and step 1, 7.3 becomes 0.73 and then 7.
            // An unknown id returns -1e9, which no parameter holds, so a comparison fails instead
            // of dereferencing null.
            return p != nullptr ? p->convertFrom0to1 (p->convertTo0to1 (value)) : -1.0e9f;
        }

        // Declared before byId, so it is built first; the pointers in byId stay valid for the life
        // of this object.
        BatterixAudioProcessor processor;
        std::map<juce::String, juce::RangedAudioParameter*> byId;
    };

    // One "plug:ID a lv2:Parameter" description of dsp.ttl.
    struct TurtleParameter
    {
        // text is the block's body, from after "a lv2:Parameter ;" up to its closing " ." line.
        juce::String id, text;
        std::vector<std::pair<juce::String, juce::String>> scalePoints; // label, value as written
    };

    std::vector<TurtleParameter> turtleParameters (const juce::String& dsp)
    {
        std::vector<TurtleParameter> result;
        const std::string text = dsp.toStdString();
        // "[^]" matches any character, newlines included, in the ECMAScript grammar. The lazy
        // repeat ends each block at its own " ." terminator, not the file's last one. The block
        // must start with "plug:ID" alone on a line, followed by a tab-indented "a lv2:Parameter
        // ;".
        const std::regex block (R"(\nplug:(\w+)\n\ta lv2:Parameter ;([^]*?) \.\n)");
        // A scale point is matched only when its label comes first and both the label and the
        // rdf:value are followed by " ;".
        const std::regex point (R"re(rdfs:label "([^"]*)" ;\s*rdf:value ([^ ;]+) ;)re");

        for (auto it = std::sregex_iterator (text.begin(), text.end(), block); it != std::sregex_iterator(); ++it)
        {
            TurtleParameter p { (*it)[1].str(), (*it)[2].str(), {} };
            const auto body = (*it)[2].str();
            // Scale points are kept in file order, paired as label and literal value.
            for (auto pt = std::sregex_iterator (body.begin(), body.end(), point); pt != std::sregex_iterator(); ++pt)
                p.scalePoints.emplace_back ((*pt)[1].str(), (*pt)[2].str());
            result.push_back (std::move (p));
        }
        return result;
    }

    juce::String turtleValue (const juce::String& text, const juce::String& predicate)
    {
        const std::string s = text.toStdString();
        std::smatch match;
        // The predicate goes into the pattern unescaped, so its characters count as regex syntax.
        // The first match wins: for "lv2:default 0.5 ;" the result is "0.5".
        if (std::regex_search (s, match, std::regex (predicate.toStdString() + R"( ([^ \t;]+))")))
            return match[1].str();
        return {};
    }

    bool isTurtleFloat (const juce::String& literal)
    {
        // Requires digits on both sides of the point, with an optional exponent. "1", "1." and
        // "1e3" fail, because Turtle reads a literal without a point as an integer or a double,
        // not a decimal.
        return std::regex_match (literal.toStdString(), std::regex (R"(-?[0-9]+\.[0-9]+(e-?[0-9]+)?)"));
    }

    //==============================================================================
    // A minimal LV2 host: instantiates the plug-in's binary with the features it
    // requires, feeds its control input and reads the patch:Set messages it sends.
    class RawLv2Instance
    {
    public:
        // Sent to the plug-in as its maximum block length, and used as the length of every audio
        // buffer and of every run() call.
        static constexpr uint32_t blockSize = 256;

        // Each step depends on the one before and returns early on failure. isValid() then reports
        // an instance with no handle or no atom ports.
        RawLv2Instance()
        {
            const auto binary = lv2Bundle.findChildFiles (juce::File::findFiles, false, "*.so");
            if (binary.size() != 1)
                return;

            // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than
            // mid-run. RTLD_LOCAL keeps the plug-in's symbols from resolving those of later loads.
            library = dlopen (binary[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;

            auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
            // Only descriptor 0 is taken.
            descriptor = entry != nullptr ? entry (0) : nullptr;
            if (descriptor == nullptr)
                return;

            // The map callback gets this object as its handle, so the object must stay at its
            // address while the plug-in lives.
            mapFeatureData = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<RawLv2Instance*> (h)->map (uri); } };
            blockLength = (int32_t) blockSize;
            // The option's value points at the blockLength member, so it must outlive the
            // instance; the zeroed entry after it ends the array.
            options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &blockLength };
            options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

            featureStorage[0] = { LV2_URID__map, &mapFeatureData };
            featureStorage[1] = { LV2_OPTIONS__options, options };
            // This feature carries no data: listing it is the promise that no block exceeds the
            // maximum length.
            featureStorage[2] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };

            const auto bundlePath = lv2Bundle.getFullPathName() + "/";
            // LV2 passes the bundle path with a trailing slash, hence the "/" added above.
            handle = descriptor->instantiate (descriptor, 48000.0, bundlePath.toRawUTF8(), featureList);
            if (handle == nullptr)
                return;

            const auto dsp = bundleText ("dsp.ttl");
            // Both are -1 when dsp.ttl declares no port with that symbol.
            inPort  = portIndex (dsp, "in");
            outPort = portIndex (dsp, "out");

            for (auto& channel : audio)
                channel.resize (blockSize);
            // Connects port indices 0 to 31 to the audio buffers.
            for (uint32_t port = 0; port < (uint32_t) audio.size(); ++port)
                descriptor->connect_port (handle, port, audio[port].data());

            // Sizes are in bytes divided by 8, since each element is an 8-byte word: 65536 bytes
            // in and 262144 bytes out.
            inBuffer.resize (65536 / 8);
            outBuffer.resize (262144 / 8);
            // Without both atom ports, no control or parameter port is connected and the instance
            // is never activated.
            if (inPort < 0 || outPort < 0)
                return;

            const auto in = (uint32_t) inPort, out = (uint32_t) outPort;
            descriptor->connect_port (handle, in, inBuffer.data());
            descriptor->connect_port (handle, out, outBuffer.data());
            descriptor->connect_port (handle, out + 1, &latency); // JUCE: latency, free wheeling, enabled
            descriptor->connect_port (handle, out + 2, &freeWheeling);
            descriptor->connect_port (handle, out + 3, &enabled);

            // Each parameter port starts at its declared default. std::map nodes do not move on
            // later insertions, so every address handed to connect_port stays valid.
            for (const auto& [id, value] : declaredDefaults (dsp))
            {
                const auto index = portIndex (dsp, id.toRawUTF8());
                if (index < 0)
                    continue;
                parameterPorts[id] = value;
                descriptor->connect_port (handle, (uint32_t) index, &parameterPorts[id]);
            }
            // Activation comes only after every port is connected.
            descriptor->activate (handle);
        }

        ~RawLv2Instance()
        {
            if (handle != nullptr)
            {
                // LV2 requires deactivate before cleanup; both run only when instantiate
                // succeeded.
                descriptor->deactivate (handle);
                descriptor->cleanup (handle);
            }
            // The library stays loaded: JUCE inside it keeps process-wide objects.
        }

        bool isValid() const { return handle != nullptr && inPort >= 0 && outPort >= 0; }

        // The host's value of a parameter's port (std::map keeps the connected addresses).
        float& port (const juce::String& id) { return parameterPorts.at (id); }
        // Counts only ports that have both a parsed default and a matching index.
        size_t numParameterPorts() const { return parameterPorts.size(); }

        // Runs one block, with a patch:Get in the input if asked (for one property
        // or, with an empty id, for all), and returns the values the plug-in
        // announced, by parameter identifier.
        std::map<juce::String, float> run (bool withPatchGet = false, const juce::String& propertyId = {})
        {
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &mapFeatureData);
            // The forge takes the buffer's size in bytes, which is the element count times 8.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inBuffer.data()), inBuffer.size() * 8);
            LV2_Atom_Forge_Frame sequence;
            // A sequence timed in frames, as the 0 unit selects.
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);

            if (withPatchGet)
            {
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_frame_time (&forge, 0);
                // A patch:Get with no patch:property key asks for every property.
                lv2_atom_forge_object (&forge, &object, 0, map (LV2_PATCH__Get));
                if (propertyId.isNotEmpty())
                {
                    lv2_atom_forge_key (&forge, map (LV2_PATCH__property));
                    // The property URID is built in the same "URI:id" form that run() strips from
                    // the answers.
                    lv2_atom_forge_urid (&forge, map ((juce::String (BATTERIX_LV2_URI) + ":" + propertyId).toRawUTF8()));
                }
                lv2_atom_forge_pop (&forge, &object);
            }
            // Popping the sequence frame writes its final size into its header.
            lv2_atom_forge_pop (&forge, &sequence);

            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outBuffer.data());
            out->atom.type = 0;
            // Tells the plug-in how much room the output body has. It is reset before each block
            // because the plug-in overwrites the size with what it wrote.
            out->atom.size = (uint32_t) (outBuffer.size() * 8 - sizeof (LV2_Atom));

            descriptor->run (handle, blockSize);

            std::map<juce::String, float> announced;
            const juce::String prefix = juce::String (BATTERIX_LV2_URI) + ":";

            // Walks the events within the size the plug-in wrote back.
            for (auto* event = lv2_atom_sequence_begin (&out->body);
                 ! lv2_atom_sequence_is_end (&out->body, out->atom.size, event);
                 event = lv2_atom_sequence_next (event))
            {
                if (event->body.type != map (LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != map (LV2_PATCH__Set))
                    continue;

                const LV2_Atom* property = nullptr;
                const LV2_Atom* value = nullptr;
                lv2_atom_object_get (object, map (LV2_PATCH__property), &property, map (LV2_PATCH__value), &value, 0);
                // Keeps only patch:Set objects with both a property and a Float value; any other
                // message is skipped.
                if (property == nullptr || value == nullptr || value->type != map (LV2_ATOM__Float))
                    continue;

                const auto uri = unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
                // For example, "<URI>:Vol3" is stored under "Vol3". A later Set for the same id
                // replaces an earlier one.
                if (uri.startsWith (prefix))
                    announced[uri.fromFirstOccurrenceOf (prefix, false, false)] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
            }
            return announced;
        }

        // Restores the state the way an LV2 host restores a saved session: through the
        // plug-in's state interface, which hands over its own state block.
        bool restore (const juce::MemoryBlock& instrumentState)
        {
            // A plug-in without the state interface cannot be restored, so this returns false.
            const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
            if (state == nullptr)
                return false;

            // Kept as a member so the pointer handed out by retrieve stays valid throughout the
            // restore call.
            restoreText = instrumentState.toBase64Encoding();
            const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                auto& self = *static_cast<RawLv2Instance*> (h);
                // Only the "<URI>:StateString" key is answered; for any other key, nullptr tells
                // the plug-in nothing was stored.
                if (self.unmap (key) != juce::String (BATTERIX_LV2_URI) + ":StateString")
                    return nullptr;
                *size = self.restoreText.getNumBytesAsUTF8() + 1;
                *type = self.map (LV2_ATOM__String);
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                // The size given above counts the terminating null.
                return self.restoreText.toRawUTF8();
            };
            return state->restore (handle, retrieve, this, 0, featureList) == LV2_STATE_SUCCESS;
        }

        // The instrument's values, read from the state it saves as a host saves a session.
        std::map<juce::String, float> savedValues()
        {
            const auto* state = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
            savedText = {};
            // Keeps whatever value is stored last, whatever its key, and drops the terminating
            // null by taking size minus 1.
            const auto store = [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t) -> LV2_State_Status
            {
                static_cast<RawLv2Instance*> (h)->savedText = juce::String::fromUTF8 (static_cast<const char*> (value), (int) size - 1);
                return LV2_STATE_SUCCESS;
            };
            std::map<juce::String, float> values;
            // Gives an empty map when there is no state interface or saving fails, so every later
            // find on it fails.
            if (state == nullptr || state->save (handle, store, this, 0, featureList) != LV2_STATE_SUCCESS)
                return values;

            juce::MemoryBlock block;
            block.fromBase64Encoding (savedText);
            // A separate processor decodes the block, so values are read in their own units
            // through convertFrom0to1.
            BatterixAudioProcessor reader;
            reader.setStateInformation (block.getData(), (int) block.getSize());
            for (auto* parameter : reader.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
            return values;
        }

    private:
        LV2_URID map (const char* uri)
        {
            const auto it = uris.find (uri);
            if (it != uris.end())
                return it->second;
            // Since C++17 the right side of an assignment is evaluated first, so the size is
            // counted before the new entry. The first URI gets 1, the next 2, and 0 stays unused
            // as LV2's "no URID".
            uris[uri] = (LV2_URID) uris.size() + 1;
            return uris[uri];
        }

        juce::String unmap (LV2_URID urid) const
        {
            // Linear search; an unknown URID gives an empty string.
            for (const auto& [uri, id] : uris)
                if (id == urid)
                    return uri;
            return {};
        }

        // Each parameter port's symbol and declared default.
        static std::map<juce::String, float> declaredDefaults (const juce::String& dsp)
        {
            std::map<juce::String, float> result;
            const std::string s = dsp.toStdString();
            // The fields must appear in exactly this order: port types, index, symbol, name, then
            // default.
            const std::regex port (R"re(lv2:InputPort , lv2:ControlPort ;\s*lv2:index \d+ ;\s*lv2:symbol "(\w+)" ;\s*lv2:name "[^"]*" ;\s*lv2:default ([^ ;]+) ;)re");
            for (auto it = std::sregex_iterator (s.begin(), s.end(), port); it != std::sregex_iterator(); ++it)
                if ((*it)[1].str() != "freeWheeling" && (*it)[1].str() != "enabled")
                    result[(*it)[1].str()] = std::stof ((*it)[2].str());
            return result;
        }

        static int portIndex (const juce::String& dsp, const char* symbol)
        {
            const std::string s = dsp.toStdString();
            std::smatch match;
            // The symbol is pasted raw and must be followed by its closing quote, so "in" does not
            // match a symbol such as "inX".
            if (std::regex_search (s, match, std::regex (std::string (R"(lv2:index (\d+) ;\s*lv2:symbol ")") + symbol + "\"")))
                return std::stoi (match[1].str());
            return -1;
        }

        void* library = nullptr;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        // Owns the URID numbering for both map and unmap; a URID is valid only within this
        // instance.
        std::map<std::string, LV2_URID> uris;
        LV2_URID_Map mapFeatureData {};
        int32_t blockLength = 0;
        LV2_Options_Option options[2] {};
        LV2_Feature featureStorage[3] {};
        // Null-terminated, as LV2 requires of a feature list.
        const LV2_Feature* featureList[4] { &featureStorage[0], &featureStorage[1], &featureStorage[2], nullptr };
        std::array<std::vector<float>, 32> audio;
        std::vector<uint64_t> inBuffer, outBuffer; // 8-byte aligned, as atoms must be
        float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
        int inPort = -1, outPort = -1; // -1 when dsp.ttl declares no such port
        juce::String restoreText, savedText;
        // Entries must not be erased while the instance lives, since their addresses were handed
        // to the plug-in.
        std::map<juce::String, float> parameterPorts;
    };

    // A state with every pad parameter away from its default on pads that hold no
    // sample, made by the instrument in this process.
    juce::MemoryBlock stateWithValuesEverywhere()
    {
        BatterixAudioProcessor processor;
        int i = 0;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (std::fmod (0.31f + 0.173f * (float) i++, 1.0f));

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
}

TEST (Lv2Plugin, EveryScalePointLiesInItsParametersRangeAndNamesItsOwnValue)
{
    const auto parameters = turtleParameters (bundleText ("dsp.ttl"));
    // Every instrument parameter must have exactly one lv2:Parameter block.
    ASSERT_EQ (parameters.size(), (size_t) (numPads * numPadParameterKinds));
    OwnParameters own;
    int discrete = 0;

    for (const auto& p : parameters)
    {
        auto* parameter = own[p.id];
        // Each block's id must be a paramID of the instrument.
        ASSERT_NE (parameter, nullptr) << p.id;

        const auto minimum = turtleValue (p.text, "lv2:minimum");
        const auto maximum = turtleValue (p.text, "lv2:maximum");
        const auto defaultValue = turtleValue (p.text, "lv2:default");
        for (const auto& literal : { minimum, maximum, defaultValue })
            EXPECT_TRUE (isTurtleFloat (literal)) << p.id << ": " << literal << " is no float literal";

        // Exact equality: the literal parsed as a float must give the range's bound bit for bit.
        EXPECT_EQ (minimum.getFloatValue(), parameter->getNormalisableRange().start) << p.id;
        EXPECT_EQ (maximum.getFloatValue(), parameter->getNormalisableRange().end) << p.id;

        if (! parameter->isDiscrete())
        {
            // Continuous parameters must offer no scale points.
            EXPECT_TRUE (p.scalePoints.empty()) << p.id;
            continue;
        }

        ++discrete;
        // One scale point per step of the parameter.
        EXPECT_EQ ((int) p.scalePoints.size(), parameter->getNumSteps()) << p.id;

        for (const auto& [label, literal] : p.scalePoints)
        {
            EXPECT_TRUE (isTurtleFloat (literal)) << p.id << " " << label;
            const auto value = literal.getFloatValue();
            EXPECT_GE (value, minimum.getFloatValue()) << p.id << " " << label;
            EXPECT_LE (value, maximum.getFloatValue()) << p.id << " " << label;
            // The literal goes through the instrument's own normalisation and text, so the label
            // must be exactly what the instrument would show for that value.
            EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (value), 1024), label)
                << p.id << ": the point labelled " << label << " has the value " << literal;
        }
    }

    EXPECT_EQ (discrete, numPads * 4) << "AHD, mute, solo and output on every pad";
}

TEST (Lv2Plugin, DeclaresItsLicenceVersionAndNamedProgram)
{
    const auto dsp = bundleText ("dsp.ttl");
    EXPECT_TRUE (dsp.contains ("doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;"));

    // LV2 has no major version (a new one is a new URI): 0.6.0.8071 is 6.0.
    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");
    // version[1] and version[2] are the minor and micro parts.
    ASSERT_GE (version.size(), 3);
    EXPECT_TRUE (dsp.contains ("lv2:minorVersion " + version[1] + " ;"));
    EXPECT_TRUE (dsp.contains ("lv2:microVersion " + version[2] + " ;"));

    const auto manifest = bundleText ("manifest.ttl");
    EXPECT_TRUE (manifest.contains ("a pset:Preset"));
    // The preset has a label, and no label in the manifest is empty.
    EXPECT_TRUE (manifest.contains ("rdfs:label \"Default\" ;"));
    EXPECT_FALSE (manifest.contains ("rdfs:label \"\""));
}

TEST (Lv2Plugin, PlaysWhatTheHostsPortsSayExceptStaleValuesARestoreReplaced)
{
    RawLv2Instance plugin;
    ASSERT_TRUE (plugin.isValid());
    OwnParameters own;
    // Ports come from dsp.ttl's declared defaults, so this also checks that every parameter has a
    // control port.
    ASSERT_EQ (plugin.numParameterPorts(), (size_t) (numPads * numPadParameterKinds)) << "a port for every parameter";

    const auto expectValues = [&] (const std::map<juce::String, float>& expected, const char* when)
    {
        // Reads the values back from the saved state, not from patch:Set messages. Each one must
        // equal exactly the snapped meaning of what was set.
        const auto saved = plugin.savedValues();
        for (const auto& [id, value] : expected)
        {
            const auto it = saved.find (id);
            ASSERT_NE (it, saved.end()) << when << ": " << id;
            EXPECT_EQ (it->second, own.meaning (id, value)) << when << ": " << id;
        }
    };

    // A host that sets ports before the first block (jalv -c, a host's own saved
    // values) has them played.
    plugin.port ("Vol3") = 0.25f;
    plugin.port ("outChannel5") = 7.0f;
    // A single block is enough for port values to reach the instrument.
    plugin.run();
    expectValues ({ { "Vol3", 0.25f }, { "outChannel5", 7.0f } }, "ports set before playing");

    // A state restored without port values (a session or preset saved before the
    // parameters were ports): the restored values play, the ports' stale values do not
    // overwrite them, also where a port still holds what the host set earlier.
    const auto state = stateWithValuesEverywhere();
    BatterixAudioProcessor reference;
    // A reference processor decodes the same state, giving the expected values in the instrument's
    // units.
    reference.setStateInformation (state.getData(), (int) state.getSize());
    std::map<juce::String, float> restored;
    for (const auto& [id, parameter] : own.byId)
        restored[id] = reference.parameters.getRawParameterValue (id)->load();

    // The ports keep holding 0.25 and 7.0 from the first phase, plus their defaults, throughout
    // this phase.
    ASSERT_TRUE (plugin.restore (state));
    plugin.run();
    // A second block checks that unchanged port values do not overwrite the restored state after
    // it has been taken in.
    plugin.run();
    expectValues (restored, "after a restore the ports do not carry");

    // Then a port the host changes is played again.
    plugin.port ("Vol3") = 0.5f;
    plugin.port ("Pan10") = -0.75f;
    plugin.run();
    // Only the changed ports are checked here.
    expectValues ({ { "Vol3", 0.5f }, { "Pan10", -0.75f } }, "ports changed after the restore");
}

// Through JUCE's LV2 hosting, as pluginval and hosts built with JUCE use it: a host
// restoring a state shows the restored values at once, before any block is played.
TEST (Lv2Plugin, AHostShowsTheValuesItRestoresBeforePlaying)
{
    PluginHost host;
    juce::String error;
    auto plugin = host.load (lv2Bundle, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);

    std::vector<juce::AudioProcessorParameter*> parameters;
    // The bypass parameter is left out, so only the instrument's own parameters remain.
    for (auto* parameter : plugin->getParameters())
        if (parameter != plugin->getBypassParameter())
            parameters.push_back (parameter);
    ASSERT_EQ (parameters.size(), (size_t) (numPads * numPadParameterKinds));

    // Two different offsets give two distinct values per parameter: i = 0 gives 0.31 before saving
    // and 0.62 before restoring.
    const auto valueFor = [] (size_t i, float offset) { return std::fmod (offset + 0.173f * (float) i, 1.0f); };

    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValue (valueFor (i, 0.31f));
    // A block runs so the set values reach the plug-in before its state is taken.
    OfflineRenderer::render (*plugin, {}, 512, 512);

    std::vector<float> saved;
    // The host's own view of each value, as it will be saved.
    for (auto* parameter : parameters)
        saved.push_back (parameter->getValue());
    juce::MemoryBlock state;
    plugin->getStateInformation (state);

    for (size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValue (valueFor (i, 0.62f));
    plugin->setStateInformation (state.getData(), (int) state.getSize());

    for (size_t i = 0; i < parameters.size(); ++i)
        EXPECT_NEAR (parameters[i]->getValue(), saved[i], 1.0e-5f) << parameters[i]->getName (100) << ", before a block"; // saved as text

    // And the instrument plays them.
    OfflineRenderer::render (*plugin, {}, 512, 512);
    juce::MemoryBlock after;
    plugin->getStateInformation (after);
    BatterixAudioProcessor reader;
    // HostedInstrumentState::find takes the instrument's own block out of the state saved by
    // JUCE's LV2 hosting.
    const auto instrumentState = HostedInstrumentState::find (after, PluginHost::Format::lv2);
    reader.setStateInformation (instrumentState.getData(), (int) instrumentState.getSize());
    OwnParameters own;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto name = parameters[i]->getName (100);
        // Host and instrument parameters are paired by display name.
        for (auto* p : reader.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr || p->getName (100) != name)
                continue;
            const auto range = ranged->getNormalisableRange();
            // For example, a range of -1 to 1 with a saved value of 0.25 gives -0.5, which
            // meaning() then snaps.
            const auto hostShows = range.start + saved[i] * (range.end - range.start); // linear, as the port's range
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getValue()), own.meaning (ranged->paramID, hostShows), 1.0e-4f) << name << " plays";
        }
    }

    plugin->releaseResources();
}

// Through JUCE's LV2 hosting, which offers the scale points' labels as the values'
// texts: the label chosen is the output the pad plays on.
TEST (Lv2Plugin, TheOutputChosenByItsLabelIsTheOutputThePadPlaysOn)
{
    testing_support::TempFolder temp;
    const auto sample = temp / "hit.wav";
    // A mono hit: 2000 samples at 0.5, then 2000 silent ones, written at 48 kHz.
    testing_support::writeWav (sample, testing_support::makeBuffer (1, 4000, [] (int, int i) { return i < 2000 ? 0.5f : 0.0f; }), 48000.0);

    BatterixAudioProcessor processor;
    auto pad = getPadChild (processor.padsTree, 0);
    // Only pad 0 is given the sample.
    pad.setProperty (PadsTreeIds::padFile, sample.getFullPathName(), nullptr);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    PluginHost host;
    juce::String error;
    auto plugin = host.load (lv2Bundle, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    // The state is applied before prepareToPlay, and it takes effect on the render below.
    ASSERT_TRUE (HostedInstrumentState::apply (*plugin, state, error)) << error;
    plugin->prepareToPlay (48000.0, 512);
    OfflineRenderer::render (*plugin, {}, 512, 512); // an LV2 instance takes the state in on its next block

    juce::AudioProcessorParameter* output = nullptr;
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) == "0: Out Channel")
            output = parameter;
    ASSERT_NE (output, nullptr);

    // Zero-based bus indices, chosen out of order; bus 15 is labelled "Output 16".
    for (const auto bus : { 15, 1, 9 })
    {
        const auto label = "Output " + juce::String (bus + 1);
        ASSERT_TRUE (output->getAllValueStrings().contains (label));

        // The value is chosen through its label, as a host listing the scale points would choose
        // it.
        output->setValueNotifyingHost (output->getValueForText (label));
        OfflineRenderer::render (*plugin, {}, 4096, 512); // the value goes in, the last hit ends

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 0);
        // Four blocks of 512 with a note at frame 0.
        const auto audio = OfflineRenderer::render (*plugin, midi, 2048, 512);

        for (int b = 0; b < 16; ++b)
        {
            // Bus b is channel pair 2b and 2b+1; for example, bus 9 is channels 18 and 19.
            const auto level = juce::jmax (audio.getMagnitude (2 * b, 0, audio.getNumSamples()),
                                           audio.getMagnitude (2 * b + 1, 0, audio.getNumSamples()));
            if (b == bus)
                EXPECT_GT (level, 0.01f) << label << " plays";
            else
                EXPECT_EQ (level, 0.0f) << label << " chosen, Output " << (b + 1) << " sounds";
        }
        // The host still shows the label that was chosen after the blocks have played.
        EXPECT_EQ (output->getCurrentValueAsText(), label);
    }

    plugin->releaseResources();
}
