// SPDX-License-Identifier: MIT
// A C# host of the meter on COM2, written as for Windows: P/Invoke into
// ACIDCOM2.DLL with the DLL's convention, texts taken as IntPtr and decoded
// from Windows-1252 (the library keeps them: never let the marshaller free
// them), and EAD once more through the address that the function directory
// gives for it.
using System;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;

static class ReadMeter
{
    const string Driver = "ACIDCOM2.DLL";

    [DllImport(Driver, CallingConvention = CallingConvention.Winapi)]
    static extern double EAD(short channel);

    [DllImport(Driver, CallingConvention = CallingConvention.Winapi)]
    static extern IntPtr NEAD(short channel);

    [DllImport(Driver, CallingConvention = CallingConvention.Winapi)]
    static extern IntPtr TITRE();

    [DllImport(Driver, CallingConvention = CallingConvention.Winapi)]
    static extern IntPtr DLLFUNCTIONDIRECTORY(short unused);

    [UnmanagedFunctionPointer(CallingConvention.Winapi)]
    delegate double Reading(short channel);

    static readonly Encoding Windows1252 = Encoding.GetEncoding(1252);

    // A null-terminated text of the library.
    static string Text(IntPtr text)
    {
        int length = 0;
        while (Marshal.ReadByte(text, length) != 0)
            ++length;
        byte[] bytes = new byte[length];
        Marshal.Copy(text, bytes, 0, length);
        return Windows1252.GetString(bytes);
    }

    // The address that the directory gives beside the signature text, e.g. "PURE PASCAL double EAD(int)".
    static IntPtr DirectoryEntry(string signature)
    {
        for (IntPtr entry = DLLFUNCTIONDIRECTORY(0);; entry += 2 * IntPtr.Size)
        {
            IntPtr text = Marshal.ReadIntPtr(entry);
            if (text == IntPtr.Zero)
                throw new EntryPointNotFoundException("the directory has no " + signature);
            if (Text(text) == signature)
                return Marshal.ReadIntPtr(entry, IntPtr.Size);
        }
    }

    static string Shown(double value)
    {
        return value.ToString(CultureInfo.InvariantCulture); // -777: no value
    }

    static void Main()
    {
        Console.OutputEncoding = new UTF8Encoding(false);
        Console.WriteLine(Text(TITRE()));
        for (short channel = 0; channel < 3; ++channel)
            Console.WriteLine("{0} {1}", Text(NEAD(channel)), Shown(EAD(channel)));
        Reading ead = (Reading)Marshal.GetDelegateForFunctionPointer(
            DirectoryEntry("PURE PASCAL double EAD(int)"), typeof(Reading));
        Console.WriteLine("pH from the directory {0}", Shown(ead(0)));
    }
}
