"""The peer link in Python: the far end of every link that an access point makes or accepts in the lab.

It shares no code with the daemon's transport, so a mistake on either side shows as a failure to connect.
"""
